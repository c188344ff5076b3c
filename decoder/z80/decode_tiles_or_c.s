; decode_tiles_or() for C (quillo_tiles.h), on DecodeTilesOr. SDCC's
; convention passes packed in HL and dest in DE, as the routine takes them,
; and count on the stack, which the callee removes. SDCC's code keeps its
; frame in IX, which the routine changes; IY the routine keeps. The result
; is in DE, where the routine leaves it.
        .module decode_tiles_or_c
        .globl DecodeTilesOr
        .area _CODE
_decode_tiles_or::
        pop af                  ; the return address
        pop bc                  ; count
        push af
        push ix
        call DecodeTilesOr
        pop ix
        ret
