; A TI-83 Plus program that shows a packed sprite sheet: DecodeTiles
; unpacks it, the tiles go into the graph buffer as a grid, the OS copies
; the buffer to the screen, and a key press returns to the home screen.
; Run from the home screen as Asm(prgmTILES): the OS copies the program to
; 9D93h and calls the code after its two-token header, at 9D95h.
;
; The buffer keeps the screen's pixel rows 12 bytes apart, so the routine
; unpacks into appBackUpScreen, RAM the OS leaves to programs, and each
; tile's rows are copied down its place. IY points at the OS's flags, which
; its interrupts and calls need; the routine keeps it, as does all here.

GRID_ROW = 3                    ; the place of the first tile: row 0..7,
GRID_COLUMN = 1                 ; column 0..11, in 8x8 cells
GRID_COLUMNS = 9                ; tiles to a row of the grid
plotSScreen = 9340h             ; the graph buffer: 64 rows of 12 bytes
appBackUpScreen = 9872h         ; 768 bytes free for a program
_GrBufCpy = 486Ah               ; OS calls, made with rst 28h and their address
_GetKey = 4972h
 .global start, tile_buffer     ; in show.sym, for a loader or a debugger
tile_buffer = appBackUpScreen

        .db 0BBh, 6Dh           ; the tokens that mark an assembly program
start:
        ld hl,packed_tiles
        ld de,tile_buffer
        ld bc,packed_tiles_TILES
        call DecodeTiles
        ld hl,plotSScreen       ; a clear buffer
        ld de,plotSScreen + 1
        ld bc,64 * 12 - 1
        ld (hl),0
        ldir
        ld hl,tile_buffer
        ld bc,GRID_ROW * 256 + GRID_COLUMN
        ld a,packed_tiles_TILES
place:
        push af
        push bc
        call cell_address
        ld b,8
place_row:
        ld a,(hl)
        ld (de),a
        inc hl
        ld a,e                  ; the next pixel row: 12 bytes on
        add a,12
        ld e,a
        jr nc,place_same_page
        inc d
place_same_page:
        djnz place_row
        pop bc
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
        rst 28h
        .dw _GrBufCpy
        rst 28h                 ; waits for a key, as the OS's own
        .dw _GetKey             ; screens do
        ret

; DE = the graph buffer's byte of the top row of cell B (row), C (column):
; plotSScreen + 96 * B + C. HL is kept.
cell_address:
        push hl
        ld l,b
        ld h,0
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl               ; 32 * B
        ld d,h
        ld e,l
        add hl,hl
        add hl,de               ; 96 * B
        ld de,plotSScreen
        add hl,de
        ld e,c
        ld d,0
        add hl,de
        ex de,hl
        pop hl
        ret

 .include "decode_tiles.asm"
 .include "tiles.packed.z80"    ; packed_tiles and packed_tiles_TILES, made
                                ; by the Makefile
