; A 48K Spectrum program that shows a packed sprite sheet: DecodeTiles
; unpacks it, the tiles go onto the screen as a grid of character cells,
; and after a second the program returns to BASIC. Loaded at 8000h, above
; BASIC's RAMTOP (the loader's CLEAR), out of the contended RAM the ULA
; shares, and started by RANDOMIZE USR 32768.
;
; The screen keeps a cell's eight pixel rows 256 bytes apart, so the
; routine unpacks into a buffer here and each tile's rows are copied down
; its cell. IY stays pointed at the system variables, which the ROM's
; interrupt handler needs; the routine and this program keep it, and the
; alternate HL', which BASIC needs back.

GRID_ROW = 7                    ; the cell of the first tile: row 0..23,
GRID_COLUMN = 11                ; column 0..31
GRID_COLUMNS = 9                ; tiles to a row of the grid
INK_ON_PAPER = 38h              ; black ink on white paper
SCREEN = 4000h
ATTRIBUTES = 5800h
 .global shown                  ; in show.sym, for a debugger's breakpoint

start:
        ld hl,packed_tiles
        ld de,tile_buffer
        ld bc,packed_tiles_TILES
        call DecodeTiles
        ld hl,tile_buffer
        ld bc,GRID_ROW * 256 + GRID_COLUMN
        ld a,packed_tiles_TILES
place:
        push af
        call cell_address
        push bc
        ld b,8
place_row:
        ld a,(hl)
        ld (de),a
        inc hl
        inc d                   ; the next pixel row of the cell
        djnz place_row
        pop bc
        call attribute_address
        ld a,INK_ON_PAPER
        ld (de),a
        inc c
        ld a,c
        cp GRID_COLUMN + GRID_COLUMNS
        jr nz,place_next
        ld c,GRID_COLUMN
        inc b
place_next:
        pop af
        dec a
        jr nz,place
        ld b,50                 ; a second of frames: the ROM keeps
wait:                           ; interrupts on, one each 1/50 s
        halt
        djnz wait
shown:
        ret

; DE = the screen byte of the top row of cell B (row), C (column): the
; row's third in bits 11-12, its row in the third in bits 5-7.
cell_address:
        ld a,b
        and 18h
        or SCREEN >> 8
        ld d,a
        ld a,b
        and 7
        rrca
        rrca
        rrca
        or c
        ld e,a
        ret

; DE = the attribute byte of cell B, C: ATTRIBUTES + 32 * B + C.
attribute_address:
        ld a,b
        rrca
        rrca
        rrca
        ld e,a
        and 3
        or ATTRIBUTES >> 8
        ld d,a
        ld a,e
        and 0E0h
        or c
        ld e,a
        ret

 .include "decode_tiles.asm"
 .include "tiles.packed.z80"    ; packed_tiles and packed_tiles_TILES, made
                                ; by the Makefile

tile_buffer:                    ; packed_tiles_TILES * 8 bytes from here on
