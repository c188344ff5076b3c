; A 48K Spectrum program that shows a colour screen by its map: screen.png's
; distinct tiles, their attributes and its map, packed by quillo pack
; --colour zx --unique. DecodeTilesFast unpacks the tiles into a buffer;
; then each of the screen's 768 cells, in reading order, takes the rows of
; the tile its map entry names down the cell and that tile's attribute.
; (show.asm draws the same screen without a map.) After a second the
; program returns to BASIC. Loaded at 8000h, above BASIC's RAMTOP (the
; loader's CLEAR), out of the contended RAM the ULA shares, and started by
; RANDOMIZE USR 32768.
;
; IY stays pointed at the system variables, which the ROM's interrupt
; handler needs; the routines and this program keep it, and the alternate
; HL', which BASIC needs back.

SCREEN = 4000h
ATTRIBUTES = 5800h              ; a byte a cell, row by row
TILE_BUFFER = 0C000h            ; the tiles' rows, 8 bytes a tile: 2K at most
 .global shown                  ; in show_map.sym, for a debugger's breakpoint

start:
        ld hl,packed_tiles
        ld de,TILE_BUFFER
        ld bc,packed_tiles_TILES
        call DecodeTilesFast
        ld hl,packed_tiles_MAP
        ld de,SCREEN            ; the cell's top row
        ld ix,ATTRIBUTES
cell:
        push hl
        ld l,(hl)               ; the cell's tile
        ld h,0
        push hl
        add hl,hl
        add hl,hl
        add hl,hl
        ld bc,TILE_BUFFER
        add hl,bc               ; its rows
        push de
        ld b,8
row:                            ; each 256 bytes below the one above
        ld a,(hl)
        ld (de),a
        inc hl
        inc d
        djnz row
        pop de
        pop hl
        ld bc,packed_tiles_COLOURS
        add hl,bc               ; its attribute
        ld a,(hl)
        ld (ix+0),a
        inc ix
        pop hl
        inc hl                  ; the next cell's entry
        inc e                   ; the next cell, and where E wraps to 0,
        jr nz,cell              ; the next third's
        ld a,d
        add a,8
        ld d,a
        cp SCREEN / 256 + 18h   ; past the last third: the attributes
        jr nz,cell
        ld b,50                 ; a second of frames: the ROM keeps
wait:                           ; interrupts on, one each 1/50 s
        halt
        djnz wait
shown:
        ret

 .include "decode_tiles_fast.asm"
 .include "screen_map.packed.z80" ; packed_tiles, _TILES, _COLOURS, _MAP,
                                ; made by the Makefile

; The screen's 32 x 24 cells, each naming one of at most 256 tiles (a
; byte a map entry).
 .if packed_tiles_MAP_WIDTH <> 32 || packed_tiles_MAP_HEIGHT <> 24
 .error "the picture must be 256x192 pixels"
 .endif
 .if packed_tiles_TILES > 256
 .error "the picture has more than 256 distinct tiles"
 .endif
