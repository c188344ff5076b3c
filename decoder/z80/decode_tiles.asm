; SPDX-License-Identifier: Zlib
; Copyright (c) 2026 the Quillo tile tools authors.
; Free to use in any program, with no notice needed in the program itself;
; the licence's text is in LICENSE (installed: doc/quillo-tiles/copyright).
;
; DecodeTiles: unpacks tiles coded as the Quillo compressor writes them
; (the code is described in tiles/tile_format.h). The small one;
; decode_tiles_fast.asm has DecodeTilesFast, the same call in three times
; the bytes, twice as fast on real tiles and three times on raw ones.
;
; In:  HL = first byte of the packed bits (the compressor's .db lines)
;      DE = destination, 8 bytes per tile, top row first
;      BC = number of tiles (0 does nothing)
; Out: DE = just past the last tile written; AF, BC, HL, IX changed.
; Uses 14 bytes of stack and no other memory; no alternate registers,
; no IY, and nothing is written into the routine, so it runs from ROM.
; Every label starts with DT_ (or is DecodeTiles), so that the routine
; can go into any program beside DecodeTilesFast.
;
; Registers while decoding: IX the next packed byte, C the bits of the
; current byte still to be read followed by a marker bit, B the rows left.
; The stack holds a frame, from its top:
;   +0  the class of the tile (A of a pushed AF): 0 raw, 1 1-sim,
;       2 2-sim, 4 4-sim, 8 0-sim; for the classes with references it is
;       also their number
;   +2  tiles left
;   +4  ref1 .. ref4
;   +8  00h, 0FFh   the rows that a solid row code names
; so that every row code that names a row is read as its offset in the
; frame. Nothing is kept below the stack pointer: interrupts may come.

DecodeTiles:
        ld a,b
        or c
        ret z
        push hl
        pop ix
        ld hl,0FF00h
        push hl                 ; 00h, 0FFh
        push hl                 ; the references' place
        push hl
        push bc
        ld c,80h                ; no bits left: the first read loads a byte
DT_Tile:
        sla c
        call z,DT_Reload
        ld a,8                  ; header 0: 0-sim
        jr nc,DT_Class
        xor a
        call DT_Read2           ; 0 raw, 1 1-sim, 2 2-sim, 3 4-sim
        cp 3
        sbc a,0FFh              ; 3 becomes 4: the number of references
DT_Class:
        push af                 ; with Z set for raw alone
        ld hl,4
        add hl,sp
        and 7
        jr z,DT_Rows            ; no references
        ld b,a
DT_Ref:
        call DT_Read8
        ld (hl),a
        inc hl
        djnz DT_Ref
DT_Rows:
        ld b,8
DT_Row:
        pop af
        push af
        jr z,DT_Literal         ; raw
        cp 4
        jr z,DT_Four
        sla c
        call z,DT_Reload
        jr nc,DT_Literal        ; 0 and the row
        cp 8
        jr z,DT_Solid           ; 0-sim: 1, then 0 or 1 for 00h or 0FFh
        sla c
        call z,DT_Reload
        jr nc,DT_Solid          ; 10 and 0 or 1
        rra
        ld a,4                  ; 1-sim: 11 is ref1
        jr c,DT_Lookup
        ld a,2                  ; 2-sim: 11, then ref1 or ref2
        jr DT_Index1
DT_Four:
        ld a,1                  ; two bits for ref1 .. ref4
        call DT_Read2
        jr DT_Lookup
DT_Solid:
        ld a,4
DT_Index1:
        call DT_Read1
DT_Lookup:
        ld l,a
        ld h,0
        add hl,sp
        ld a,(hl)
        jr DT_Store
DT_Literal:
        call DT_Read8
DT_Store:
        ld (de),a
        inc de
        djnz DT_Row
        pop af
        ex (sp),hl
        dec hl
        ld a,h
        or l
        ex (sp),hl
        jr nz,DT_Tile
        pop hl
        pop hl
        pop hl
        pop hl
        ret

; Bits into A, each entering at bit 0 and moving the bits before it up:
; DT_Read8 reads eight, DT_Read2 two, DT_Read1 one. Only A, C, IX change.
DT_Read8:
        sla c
        call z,DT_Reload
        rla
        sla c
        call z,DT_Reload
        rla
        sla c
        call z,DT_Reload
        rla
        sla c
        call z,DT_Reload
        rla
        sla c
        call z,DT_Reload
        rla
        sla c
        call z,DT_Reload
        rla
DT_Read2:
        sla c
        call z,DT_Reload
        rla
DT_Read1:
        sla c
        call z,DT_Reload
        rla
        ret

; C held only its marker, which is now in the carry: take the next byte,
; its top bit out into the carry and the marker in.
DT_Reload:
        ld c,(ix+0)
        inc ix
        rl c
        ret
