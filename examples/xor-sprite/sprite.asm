; Draws sprites over a background and takes them off again, the way a game
; moves a sprite: the background is unpacked into its buffer by
; DecodeTilesFast, the sprites are XORed onto it from tile 4 on by
; DecodeTilesXor and the picture is kept in `shown` (what a screen would
; show), then the same call XORs them off, and the buffer holds the
; background as it was, with no copy of it kept anywhere. Loaded and
; started at 0000h; halts at the end.

screen = 8000h                  ; the background, 8 bytes a tile
shown = 0C000h                  ; the screen with the sprites on it
SPRITE_AT = 4                   ; the tile the sprites start on
 .global screen, shown          ; in sprite.sym, for a loader or a debugger

start:
        ld sp,0                 ; the stack at the top of memory
        ld hl,background
        ld de,screen
        ld bc,background_TILES
        call DecodeTilesFast
        call xor_sprites        ; on
        ld hl,screen
        ld de,shown
        ld bc,background_TILES * 8
        ldir
        call xor_sprites        ; and off
        halt

xor_sprites:
        ld hl,sprites
        ld de,screen + 8 * SPRITE_AT
        ld bc,sprites_TILES
        jp DecodeTilesXor

 .include "decode_tiles_xor.asm"
 .include "decode_tiles_fast.asm"
 .include "background.packed.z80"  ; background and background_TILES, made by the Makefile
 .include "sprites.packed.z80"     ; sprites and sprites_TILES
