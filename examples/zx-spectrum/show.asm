; A 48K Spectrum program that shows a packed sprite sheet: DecodeTilesZX
; unpacks it straight into the screen's character cells, a tile a cell in
; the screen's order from row 8, column 7, and after a second the program
; returns to BASIC. Loaded at 8000h, above BASIC's RAMTOP (the loader's
; CLEAR), out of the contended RAM the ULA shares, and started by
; RANDOMIZE USR 32768. The cells' attributes are those CLS left: black ink
; on white paper.
;
; IY stays pointed at the system variables, which the ROM's interrupt
; handler needs; the routines and this program keep it, and the alternate
; HL', which BASIC needs back.

FIRST_ROW = 8                   ; the cell of the first tile: row 0..23,
FIRST_COLUMN = 7                ; column 0..31
SCREEN = 4000h
 .global shown                  ; in show.sym, for a debugger's breakpoint

start:
        ld hl,packed_tiles
        ld de,SCREEN + (FIRST_ROW & 18h) * 256 + (FIRST_ROW & 7) * 32 + FIRST_COLUMN
        ld bc,packed_tiles_TILES
        call DecodeTilesZX
        ld b,50                 ; a second of frames: the ROM keeps
wait:                           ; interrupts on, one each 1/50 s
        halt
        djnz wait
shown:
        ret

 .include "decode_tiles_zx.asm"
 .include "decode_tiles_fast.asm"
 .include "tiles.packed.z80"    ; packed_tiles and packed_tiles_TILES, made
                                ; by the Makefile
