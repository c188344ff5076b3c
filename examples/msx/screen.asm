; An MSX1 cartridge ROM that shows tile art in Screen 2 (the TMS9918's
; Graphic II mode): the cartridge's header at 4000h names `start`, which
; the BIOS calls at boot; it sets the video chip's registers, writes each
; third of the screen's patterns with DecodeTilesToPort straight into
; VRAM through port 98h, then their colours and the name table, and stays
; there with the picture shown.
;
; The colours are a fixed row of 8 colour bytes, the same for every tile,
; and the name table a fixed layout: row 3 of each third shows the tiles
; from column 7, every other cell the blank pattern after them. Both are
; what a colour picture (its colour bytes and its tile map) replaces.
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
FIRST_ROW = 3                   ; where the tiles go in each third
FIRST_COLUMN = 7
 .global start, shown, row_colours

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

; Each third's patterns from HL on: the tiles, then the blank one.
thirds_patterns:
        ld d,3
pattern_third:
        push de
        push hl
        call vram_at
        ld hl,packed_tiles
        ld e,VDP_DATA
        ld bc,packed_tiles_TILES
        call DecodeTilesToPort
        ld b,8
blank_row:
        xor a                   ; 29 T-states and more from one OUT to the next
        out (VDP_DATA),a
        nop
        nop
        djnz blank_row
        pop hl
        ld de,800h
        add hl,de
        pop de
        dec d
        jr nz,pattern_third
        ret

; Each third's colours from HL on: the row of colour bytes for every
; pattern, the blank one too.
thirds_colours:
        ld d,3
colour_third:
        call vram_at
        ld e,packed_tiles_TILES + 1
colour_pattern:
        push hl
        ld hl,row_colours
        ld b,8
colour_row:
        ld a,(hl)
        out (VDP_DATA),a
        inc hl
        djnz colour_row
        pop hl
        dec e
        jr nz,colour_pattern
        ld bc,800h
        add hl,bc
        dec d
        jr nz,colour_third
        ret

; The name table: row FIRST_ROW of each third names the tiles from column
; FIRST_COLUMN on, every other cell the blank pattern.
names:
        ld hl,0                 ; the cell: row in its third, then column
        ld bc,768
name:
        ld a,l
        and 0E0h
        cp FIRST_ROW * 32
        jr nz,name_blank
        ld a,l
        and 1Fh
        sub FIRST_COLUMN
        jr c,name_blank
        cp packed_tiles_TILES
        jr c,name_put
name_blank:
        ld a,packed_tiles_TILES
name_put:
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
row_colours:                                ; foreground << 4 | background
        .byte 0F1h, 0F1h, 0E1h, 0E1h, 0A1h, 0A1h, 051h, 050h

 .include "decode_tiles_to_port.asm"
 .include "decode_tiles_fast.asm"
 .include "tiles.packed.z80"    ; packed_tiles and packed_tiles_TILES, made by the Makefile
