; SPDX-License-Identifier: Zlib
; Copyright (c) 2026 the Quillo tile tools authors.
; Free to use in any program, with no notice needed in the program itself;
; the licence's text is in LICENSE (installed: doc/quillo-tiles/copyright).
;
; DecodeTilesFrom: unpacks a run of tiles from any tile of a packed stream
; on, by the stream's index: the two halves of an 8x16 glyph, or the four
; tiles of a 16x16 sprite that quillo pack --block puts one after the
; other. It finds the first with DecodeTileAt and goes on through the rest
; with DecodeTilesFast, so decode_tile_at.asm and decode_tiles_fast.asm
; must be in the program too.
;
; In:  HL = first byte of the packed bits
;      IX = the index: log2 K, then the bit offset of every Kth tile's code
;      BC = the first tile's number, from 0
;      A  = the number of tiles, 1 to 255, or 0 for 256
;      DE = destination, 8 bytes per tile, top row first
; Out: DE = just past the last tile written; AF, BC, HL, IX changed.
; Uses 16 bytes of stack and no other memory; no alternate registers, no
; IY, and nothing is written into the routine, so it runs from ROM. Every
; label starts with DTR_ (or is DecodeTilesFrom).

DecodeTilesFrom:
        dec a
        push af                 ; the tiles after the first
        call DecodeTileAt
; DecodeTileAt has left through DecodeTilesFast's end: A holds the bits
; still to read and their marker, HL the next packed byte, as
; DecodeTilesFast keeps them between two tiles.
        pop bc
        inc b
        dec b
        ret z
        ld c,b
        ld b,1                  ; one round of C tiles
        push bc
        push bc                 ; the references' place
        push bc
        ld ix,0
        add ix,sp
        ex de,hl
        jp DTF_Tile
