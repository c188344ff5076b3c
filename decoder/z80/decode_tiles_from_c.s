; decode_tiles_from() for C (quillo_tiles.h), on DecodeTilesFrom. SDCC's
; convention passes packed in HL and index in DE, then first, count and
; dest on the stack, which the callee removes; the routine takes the index
; in IX, first in BC, count in A and dest in DE. SDCC's code keeps its
; frame in IX, which the routine changes; IY the routine keeps. The result
; is in DE, where the routine leaves it.
        .module decode_tiles_from_c
        .globl DecodeTilesFrom
        .area _CODE
_decode_tiles_from::
        push ix
        push de
        pop ix                  ; the index
        push hl                 ; packed, while HL reads the rest
        ld hl,#6
        add hl,sp               ; first, above packed, IX and the return
        ld c,(hl)
        inc hl
        ld b,(hl)
        inc hl
        ld a,(hl)               ; count's low byte: 0 for 256
        inc hl
        inc hl
        ld e,(hl)
        inc hl
        ld d,(hl)               ; dest
        pop hl
        call DecodeTilesFrom
        pop ix
        pop hl                  ; the return address
        pop bc                  ; first, count and dest off the stack
        pop bc
        pop bc
        jp (hl)
