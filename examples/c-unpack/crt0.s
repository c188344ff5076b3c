; The start of a bare program for SDCC: loaded and started at 0000h, it
; sets the stack at the top of memory, copies the initial values of C's
; variables into place, runs main() and halts.
        .module crt0
        .globl _main
        .globl s__INITIALIZER, s__INITIALIZED, l__INITIALIZER

        .area _HEADER (ABS)
        .org 0
        ld sp,#0
        call gsinit
        call _main
        halt

; The order the linker lays the areas out in: code, then the data.
        .area _HOME
        .area _CODE
        .area _INITIALIZER
        .area _GSINIT
        .area _GSFINAL
        .area _DATA
        .area _INITIALIZED
        .area _BSEG
        .area _BSS
        .area _HEAP

        .area _GSINIT
gsinit::
        ld bc,#l__INITIALIZER
        ld a,b
        or c
        jr z,gsinit_done
        ld de,#s__INITIALIZED
        ld hl,#s__INITIALIZER
        ldir
gsinit_done:
        .area _GSFINAL
        ret
