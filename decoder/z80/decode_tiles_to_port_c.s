; decode_tiles_to_port() for C (quillo_tiles.h), on DecodeTilesToPort.
; SDCC's convention passes packed in HL and port (its low byte in E) in DE,
; as the routine takes them, and count on the stack, which the callee
; removes. SDCC's code keeps its frame in IX, which the routine changes; IY
; the routine keeps. The result is in DE, where the routine leaves it.
        .module decode_tiles_to_port_c
        .globl DecodeTilesToPort
        .area _CODE
_decode_tiles_to_port::
        pop af                  ; the return address
        pop bc                  ; count
        push af
        push ix
        call DecodeTilesToPort
        pop ix
        ret
