; An MSX1 cartridge ROM that shows tile art in Screen 2 (the TMS9918's
; Graphic II mode): the cartridge's header at 4000h names `start`, which
; the BIOS calls at boot; it sets the video chip's registers, writes each
; third of the screen's patterns with DecodeTilesToPort straight into
; VRAM through port 98h, then their colours and the name table, and stays
; there with the picture shown.
;
; The patterns and colours are the distinct tiles of screen.png, packed
; by quillo pack --colour msx --unique: each third gets them all, so any
; cell may name any tile, and the name table is the picture's map, a byte
; a cell.
;
; Interrupts stay off: the BIOS's handler reads the video chip's status,
; which would break the two writes that set an address. Every two writes
; to VRAM are at least 29 T-states apart, as the TMS9918 needs while it
; draws the screen: the display stays on.

VDP_DATA = 98h
VDP_CONTROL = 99h
PATTERNS = 0000h                ; 3 x 800h: a table a third
NAMES = 1800h                   ; 768 names, row by row
SPRITE_ATTRIBUTES = 1B00h
COLOURS = 2000h                 ; 3 x 800h, 8 bytes a pattern
BACKDROP = 04h                  ; dark blue, where a pixel's colour is 0
 .global start, shown

 .section .text
header:
        .ascii "AB"             ; a cartridge the BIOS starts
        .word start
        .word 0, 0, 0           ; no BASIC statement, device or text
        .word 0, 0, 0           ; reserved

start:
        di
        ld hl,registers         ; Graphic II, 16K, display on, no interrupt
        ld b,8
        ld c,80h                ; write register 0, then 1 ...
set_register:
        ld a,(hl)
        out (VDP_CONTROL),a
        ld a,c
        out (VDP_CONTROL),a
        inc hl
        inc c
        djnz set_register
        ld hl,SPRITE_ATTRIBUTES
        call vram_at
        ld a,0D0h               ; no sprites: the list ends at the first
        out (VDP_DATA),a
        ld hl,PATTERNS
        call thirds_patterns
        ld hl,COLOURS
        call thirds_colours
        ld hl,NAMES
        call vram_at
        call names
shown:
        jr shown

; The VRAM address HL for the writes that follow.
vram_at:
        ld a,l
        out (VDP_CONTROL),a
        ld a,h
        or 40h
        out (VDP_CONTROL),a
        ret

; Each third's patterns from HL on: the tiles' packed patterns.
thirds_patterns:
        ld de,packed_tiles
        jr thirds

; Each third's colours from HL on: the tiles' packed colour bytes, 8 a
; tile, which unpack as patterns do.
thirds_colours:
        ld de,packed_tiles_COLOURS
; Each third from HL on gets the tiles that DE packs.
thirds:
        ld b,3
third:
        push bc
        push de
        push hl
        call vram_at
        ex de,hl                ; HL: the packed bytes
        ld e,VDP_DATA
        ld bc,packed_tiles_TILES
        call DecodeTilesToPort
        pop hl
        ld de,800h
        add hl,de
        pop de
        pop bc
        djnz third
        ret

; The name table: the map, a tile's number a cell, row by row.
names:
        ld hl,packed_tiles_MAP
        ld bc,768
name:
        ld a,(hl)               ; 29 T-states and more from one OUT to the next
        out (VDP_DATA),a
        inc hl
        dec bc
        ld a,b
        or c
        jr nz,name
        ret

registers:
        .byte 02h                           ; M3: Graphic II
        .byte 0C0h                          ; 16K, display on
        .byte NAMES / 400h
        .byte (COLOURS / 40h) | 7Fh         ; the whole colour table
        .byte (PATTERNS / 800h) | 03h       ; the whole pattern table
        .byte SPRITE_ATTRIBUTES / 80h
        .byte 07h                           ; sprite patterns at 3800h
        .byte 0F0h | BACKDROP               ; white text, the backdrop

 .include "decode_tiles_to_port.asm"
 .include "decode_tiles_fast.asm"
 .include "screen.packed.z80"   ; packed_tiles, _TILES, _COLOURS, _MAP, made by the Makefile

; The screen's 32 x 24 cells, each naming one of at most 256 tiles (a
; byte a map entry).
 .if packed_tiles_MAP_WIDTH <> 32 || packed_tiles_MAP_HEIGHT <> 24
 .error "the picture must be 256x192 pixels"
 .endif
 .if packed_tiles_TILES > 256
 .error "the picture has more than 256 distinct tiles"
 .endif
