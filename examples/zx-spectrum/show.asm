; A 48K Spectrum program that shows a colour screen: screen.png, every one
; of its 768 cells in reading order, packed by quillo pack --colour zx with
; an attribute a cell. One call of DecodeTilesZX unpacks the tiles straight
; into the screen's cells, in the screen's own order, and one LDIR puts the
; attributes after them; no buffer and no map (show_map.asm draws the same
; screen by a map of its distinct tiles). After a second the program
; returns to BASIC. Loaded at 8000h, above BASIC's RAMTOP (the loader's
; CLEAR), out of the contended RAM the ULA shares, and started by
; RANDOMIZE USR 32768.
;
; IY stays pointed at the system variables, which the ROM's interrupt
; handler needs; the routines and this program keep it, and the alternate
; HL', which BASIC needs back.

SCREEN = 4000h
ATTRIBUTES = 5800h              ; a byte a cell, row by row
CELLS = 32 * 24
 .global shown                  ; in show.sym, for a debugger's breakpoint

start:
        ld hl,screen
        ld de,SCREEN            ; the first cell's top row
        ld bc,screen_TILES
        call DecodeTilesZX
        ld hl,screen_COLOURS
        ld de,ATTRIBUTES
        ld bc,CELLS
        ldir
        ld b,50                 ; a second of frames: the ROM keeps
wait:                           ; interrupts on, one each 1/50 s
        halt
        djnz wait
shown:
        ret

 .include "decode_tiles_zx.asm"
 .include "decode_tiles_fast.asm"
 .include "screen.packed.z80"   ; screen, _TILES, _COLOURS, made by the
                                ; Makefile

; A tile a cell, so the picture's tiles are the screen's cells.
 .if screen_TILES <> CELLS
 .error "the picture must be 256x192 pixels"
 .endif
