; decode_tiles() for C (quillo_tiles.h), on DecodeTiles. SDCC's convention
; passes packed in HL and dest in DE, as the routine takes them, and count
; on the stack, which the callee removes. SDCC's code keeps its frame in IX,
; which the routine changes; IY the routine keeps.
        .module decode_tiles_c
        .globl DecodeTiles
        .area _CODE
_decode_tiles::
        pop af                  ; the return address
        pop bc                  ; count
        push af
        push ix
        call DecodeTiles
        pop ix
        ret
