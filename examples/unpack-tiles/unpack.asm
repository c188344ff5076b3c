; Unpacks the tiles twice, with DecodeTiles into small_tiles and with
; DecodeTilesFast into fast_tiles, and halts: 8 bytes a tile in each, as in
; the binary art the Makefile started from. Loaded and started at 0000h.

small_tiles = 8000h
fast_tiles = 0C000h
 .global small_tiles, fast_tiles    ; in unpack.sym, for a loader or a debugger

start:
        ld sp,0                 ; the stack at the top of memory
        ld hl,packed_tiles
        ld de,small_tiles
        ld bc,packed_tiles_TILES
        call DecodeTiles
        ld hl,packed_tiles
        ld de,fast_tiles
        ld bc,packed_tiles_TILES
        call DecodeTilesFast
        halt

 .include "decode_tiles.asm"
 .include "decode_tiles_fast.asm"

; packed_tiles and packed_tiles_TILES, written by quillo pack --label.
 .include "tiles.packed.z80"
