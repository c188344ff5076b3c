; decode_tile_at_small() for C (quillo_tiles.h), on DecodeTileAtSmall.
; SDCC's convention passes packed in HL and index in DE, then tile and dest
; on the stack, which the callee removes; the routine takes the index in IX,
; the tile in BC and dest in DE. SDCC's code keeps its frame in IX, which
; the routine changes, so the caller's IX waits in dest's place on the
; stack; IY the routine keeps.
        .module decode_tile_at_small_c
        .globl DecodeTileAtSmall
        .area _CODE
_decode_tile_at_small::
        pop af                  ; the return address
        pop bc                  ; tile
        ex (sp),hl              ; HL = dest, packed in its place
        ex de,hl                ; DE = dest, HL = index
        ex (sp),hl              ; HL = packed, index in its place
        ex (sp),ix              ; IX = index, the caller's IX in its place
        push af
        call DecodeTileAtSmall
        pop af                  ; the return address
        pop ix
        push af
        ret
