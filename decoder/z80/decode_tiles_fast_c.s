; decode_tiles_fast() for C (quillo_tiles.h), on DecodeTilesFast. SDCC's convention
; passes packed in HL and dest in DE, as the routine takes them, and count
; on the stack, which the callee removes. SDCC's code keeps its frame in IX,
; which the routine changes; IY the routine keeps.
        .module decode_tiles_fast_c
        .globl DecodeTilesFast
        .area _CODE
_decode_tiles_fast::
        pop af                  ; the return address
        pop bc                  ; count
        push af
        push ix
        call DecodeTilesFast
        pop ix
        ret
