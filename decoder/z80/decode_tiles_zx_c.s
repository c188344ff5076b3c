; decode_tiles_zx() for C (quillo_tiles.h), on DecodeTilesZX. SDCC's
; convention passes packed in HL and the cell in DE, as the routine takes
; them, and count on the stack, which the callee removes. SDCC's code keeps
; its frame in IX, which the routine changes; IY the routine keeps. The
; result is in DE, where the routine leaves it.
        .module decode_tiles_zx_c
        .globl DecodeTilesZX
        .area _CODE
_decode_tiles_zx::
        pop af                  ; the return address
        pop bc                  ; count
        push af
        push ix
        call DecodeTilesZX
        pop ix
        ret
