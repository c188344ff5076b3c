; Prints a line of text into a screen buffer, straight from the packed
; font: each character's glyph is unpacked on its own by DecodeTileAtSmall,
; by the font's index, with no room for the whole font. Loaded and started
; at 0000h; halts with the line in the screen's top text row.

screen = 0C000h                 ; 32 bytes a pixel row: 32 characters of 8 pixels
columns = 32
glyph = 0BF00h                  ; one glyph, unpacked before it is drawn
 .global screen, text           ; in text.sym, for a loader or a debugger

start:
        ld sp,0                 ; the stack at the top of memory
        ld hl,text
        ld de,screen
next_character:
        ld a,(hl)
        or a
        jr z,done
        inc hl
        push hl
        push de
        sub 20h                 ; the font starts at the space
        ld c,a
        ld b,0
        ld hl,font
        ld ix,font_INDEX
        ld de,glyph
        call DecodeTileAtSmall
        pop de
        push de
        ld hl,glyph             ; its 8 rows down the screen's column
        ld b,8
draw_row:
        ld a,(hl)
        ld (de),a
        inc hl
        ld a,e
        add a,columns
        ld e,a
        jr nc,next_row
        inc d
next_row:
        djnz draw_row
        pop de
        inc de                  ; the next column
        pop hl
        jr next_character
done:
        halt

text:
 .asciz "HELLO! GLYPH BY GLYPH, 8X8."

 .include "decode_tile_at_small.asm"
 .include "decode_tiles.asm"

 .include "font.packed.z80"     ; font, font_TILES and font_INDEX, made by the Makefile
