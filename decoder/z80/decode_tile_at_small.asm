; SPDX-License-Identifier: Zlib
; Copyright (c) 2026 the Quillo tile tools authors.
; Free to use in any program, with no notice needed in the program itself;
; the licence's text is in LICENSE (installed: doc/quillo-tiles/copyright).
;
; DecodeTileAtSmall: DecodeTileAt's call in few bytes, on DecodeTiles, so
; decode_tiles.asm must be in the program too. Made for an index with an
; entry for every tile (quillo pack --index=1), where it reads the entry
; and decodes the tile; with K tiles an entry it decodes the codes before
; the tile in its block too, into 8 bytes on the stack, so a call costs
; about a tile of DecodeTiles for each.
;
; In:  HL = first byte of the packed bits
;      IX = the index: log2 K, then the bit offset of every Kth tile's code
;      BC = the tile's number, from 0
;      DE = destination, 8 bytes, top row first
; Out: the tile's 8 bytes at DE, DE advanced by 8; AF, BC, HL, IX changed.
; Uses 16 bytes of stack with K = 1, 28 with more, and no other memory; no
; alternate registers, no IY, and nothing is written into the routine, so
; it runs from ROM. Every label starts with DTS_ (or is DecodeTileAtSmall).
; A number at or past the tile count reads on as DecodeTileAt does.

DecodeTileAtSmall:
        push de                 ; the destination, for the last tile
        ld a,(ix+0)
        ld d,0                  ; K - 1: the mask of a number's place in its block
        ld e,c
        or a
        jr z,DTS_Entry
DTS_Halve:
        srl b
        rr c
        scf
        rl d
        dec a
        jr nz,DTS_Halve
DTS_Entry:
        add ix,bc
        add ix,bc
        ld a,e
        and d
        ld d,a                  ; the codes before the tile in its block
        ld c,(ix+1)
        ld b,(ix+2)             ; the bit offset of the block's first code
        ld a,c
        and 07h
        ld e,a
        srl b
        rr c
        srl b
        rr c
        srl b
        rr c
        add hl,bc               ; its byte
; DecodeTiles keeps in C the bits of the byte still to read, then a
; marker bit, and in IX the next byte.
        ld c,80h                ; on a byte: the first read loads it
        or a
        jr z,DTS_Start
        ld b,a
        ld a,(hl)
        inc hl
        scf
        rla                     ; the marker after the byte's bits
        jr DTS_Count
DTS_Shift:
        add a,a
DTS_Count:
        djnz DTS_Shift          ; past the E bits before the code
        ld c,a
DTS_Start:
        push hl
        pop ix
        ld a,d
        or a
        jr z,DTS_Last
        ld hl,-8
        add hl,sp
        ld sp,hl                ; 8 bytes for the codes passed
DTS_Pass:
        push af
        ld hl,2
        add hl,sp
        ex de,hl
        call DTS_One
        pop af
        dec a
        jr nz,DTS_Pass
        ld hl,8
        add hl,sp
        ld sp,hl
DTS_Last:
        pop de
; One tile by DecodeTiles from C and IX to DE, with the frame its entry
; builds; it returns with C and IX past the code.
DTS_One:
        ld hl,0FF00h
        push hl                 ; 00h, 0FFh
        push hl                 ; the references' place
        push hl
        ld hl,1
        push hl                 ; one tile
        jp DT_Tile
