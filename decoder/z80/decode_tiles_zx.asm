; SPDX-License-Identifier: Zlib
; Copyright (c) 2026 the Quillo tile tools authors.
; Free to use in any program, with no notice needed in the program itself;
; the licence's text is in LICENSE (installed: doc/quillo-tiles/copyright).
;
; DecodeTilesZX: unpacks tiles straight into the character cells of a ZX
; Spectrum screen, with no buffer: a tile's eight rows go down its cell,
; 256 bytes apart, and the tiles fill the cells in the screen's order. It
; reads the bits with DecodeTilesFast's own code, so decode_tiles_fast.asm
; must be in the program too.
;
; In:  HL = first byte of the packed bits
;      DE = the screen address of the first cell's top row (4000h-57FFh
;           layout: D's low three bits 0)
;      BC = number of tiles (0 does nothing)
; Out: DE = the next cell's address; AF, BC, HL, IX changed.
; After a cell E goes up by one, and where E wraps to 0, D by 8: the next
; third of the screen. So one call of 768 tiles at 4000h fills the screen
; and returns 5800h, the attributes.
; Uses 12 bytes of stack and no other memory; no alternate registers,
; no IY, and nothing is written into the routine, so it runs from ROM.
; Every label starts with DTZ_ (or is DecodeTilesZX).
;
; Registers as in DecodeTilesFast: A the bits with their marker, DE the
; next packed byte, HL the next row to write, B the rows left, C a row,
; IX the frame (ref1 .. ref4, tiles left in this round, rounds left).

DecodeTilesZX:
        ld a,b
        or c
        ret z
        dec bc                  ; a count of C, then B rounds of 256
        inc b
        inc c
        push bc
        push bc                 ; the references' place
        push bc
        ld ix,0
        add ix,sp
        ex de,hl
        ld a,80h                ; no bits left: the first read loads a byte
DTZ_Tile:
        add a,a
        call z,DTF_Reload
        jp nc,DTZ_Sim0
        add a,a
        call z,DTF_Reload
        jp c,DTZ_Sim24
        add a,a
        call z,DTF_Reload
        jp c,DTZ_Sim1
        call DTZ_Copy           ; raw: the rows as they stand
; H is 8 rows on: back up the cell, or where L wraps, on to the next third.
DTZ_Next:
        inc l
        jr z,DTZ_Count
        ld bc,0F800h
        add hl,bc
DTZ_Count:
        dec (ix+4)
        jp nz,DTZ_Tile
        dec (ix+5)
        jp nz,DTZ_Tile
        ex de,hl                ; DE the next cell
        pop bc
        pop bc
        pop bc
        ret

; 0-sim: 1 and 0 or 1 for 00h or 0FFh, 0 and the row.
DTZ_Sim0:
        ld b,8
DTZ_S0Row:
        add a,a
        call z,DTF_Reload
        jr nc,DTZ_S0Literal
        add a,a
        call z,DTF_Reload
        jr c,DTZ_S0Set
        ld (hl),0
        inc h
        djnz DTZ_S0Row
        jp DTZ_Next
DTZ_S0Set:
        ld (hl),0FFh
        inc h
        djnz DTZ_S0Row
        jp DTZ_Next
DTZ_S0Literal:
        call DTF_Read8
        ld (hl),c
        inc h
        djnz DTZ_S0Row
        jp DTZ_Next

; 1-sim: ref1, then 11 for ref1, 100 and 101 for 00h and 0FFh, 0 and the row.
DTZ_Sim1:
        call DTF_Read8
        ld (ix+0),c
        ld b,8
DTZ_S1Row:
        add a,a
        call z,DTF_Reload
        jp c,DTZ_S1Named
        call DTF_Read8
DTZ_S1Put:
        ld (hl),c
        inc h
        djnz DTZ_S1Row
        jp DTZ_Next
DTZ_S1Named:
        add a,a
        call z,DTF_Reload
        jr nc,DTZ_S1Solid
        ld c,(ix+0)
        jr DTZ_S1Put
DTZ_S1Solid:
        add a,a
        call z,DTF_Reload
        jr c,DTZ_S1Set
        ld (hl),0
        inc h
        djnz DTZ_S1Row
        jp DTZ_Next
DTZ_S1Set:
        ld (hl),0FFh
        inc h
        djnz DTZ_S1Row
        jp DTZ_Next

DTZ_Sim24:
        add a,a
        call z,DTF_Reload
        jp c,DTZ_Sim4
; 2-sim: ref1 ref2, then 110 and 111 for them, 100 and 101 for 00h and
; 0FFh, 0 and the row.
        ld b,2
        call DTF_Refs
DTZ_S2Row:
        add a,a
        call z,DTF_Reload
        jp c,DTZ_S2Named
        call DTF_Read8
DTZ_S2Put:
        ld (hl),c
        inc h
        djnz DTZ_S2Row
        jp DTZ_Next
DTZ_S2Named:
        add a,a
        call z,DTF_Reload
        jr nc,DTZ_S2Solid
        add a,a
        call z,DTF_Reload
        jr c,DTZ_S2Ref2
        ld c,(ix+0)
        jr DTZ_S2Put
DTZ_S2Ref2:
        ld c,(ix+1)
        jr DTZ_S2Put
DTZ_S2Solid:
        add a,a
        call z,DTF_Reload
        jr c,DTZ_S2Set
        ld (hl),0
        inc h
        djnz DTZ_S2Row
        jp DTZ_Next
DTZ_S2Set:
        ld (hl),0FFh
        inc h
        djnz DTZ_S2Row
        jp DTZ_Next

; 4-sim: ref1 .. ref4, then two bits for each row.
DTZ_Sim4:
        ld b,4
        call DTF_Refs
DTZ_S4Row:
        add a,a
        call z,DTF_Reload
        jr c,DTZ_S4High
        add a,a
        call z,DTF_Reload
        jr c,DTZ_S4Ref2
        ld c,(ix+0)
        jr DTZ_S4Put
DTZ_S4Ref2:
        ld c,(ix+1)
        jr DTZ_S4Put
DTZ_S4High:
        add a,a
        call z,DTF_Reload
        jr c,DTZ_S4Ref4
        ld c,(ix+2)
        jr DTZ_S4Put
DTZ_S4Ref4:
        ld c,(ix+3)
DTZ_S4Put:
        ld (hl),c
        inc h
        djnz DTZ_S4Row
        jp DTZ_Next

; The 8 rows of a raw tile down the cell, as DecodeTilesFast's DTF_Copy
; copies bytes: a loop for each number k of bits the current byte still
; holds, each row the current byte's last k bits and the next byte's
; first 8-k, merged and rotated by k. In: A the bits, DE the packed bits,
; HL the cell; out: H 8 rows on, DE past what was read, A the bits.
DTZ_Copy4:
        ld a,c
        ld c,(hl)
        inc hl
        xor c
        and 0Fh
        xor c
        rrca
        rrca
        rrca
        rrca
        ld (de),a
        inc d
        djnz DTZ_Copy4
        ld a,c
        rrca
        rrca
        rrca
        rrca
        and 0F0h
        or 08h
        ex de,hl
        ret
DTZ_Copy5:
        ld a,c
        ld c,(hl)
        inc hl
        xor c
        and 1Fh
        xor c
        rlca
        rlca
        rlca
        ld (de),a
        inc d
        djnz DTZ_Copy5
        ld a,c
        rlca
        rlca
        rlca
        and 0F8h
        or 04h
        ex de,hl
        ret
DTZ_Copy6:
        ld a,c
        ld c,(hl)
        inc hl
        xor c
        and 3Fh
        xor c
        rlca
        rlca
        ld (de),a
        inc d
        djnz DTZ_Copy6
        ld a,c
        rlca
        rlca
        and 0FCh
        or 02h
        ex de,hl
        ret
DTZ_Copy:
        ex de,hl                ; HL the packed bits, DE the cell
        ld b,8
        ld c,a
        neg
        and c                   ; the marker alone: 80h when k is 0
        add a,a
        jr c,DTZ_Copy0
        dec hl
        ld c,(hl)               ; the byte whose last bits are still to read
        inc hl
        add a,a
        jr c,DTZ_Copy1
        add a,a
        jr c,DTZ_Copy2
        add a,a
        jr c,DTZ_Copy3
        add a,a
        jr c,DTZ_Copy4
        add a,a
        jr c,DTZ_Copy5
        add a,a
        jr c,DTZ_Copy6
DTZ_Copy7:
        ld a,c
        ld c,(hl)
        inc hl
        xor c
        and 7Fh
        xor c
        rlca
        ld (de),a
        inc d
        djnz DTZ_Copy7
        ld a,c
        rlca
        and 0FEh
        or 01h
        ex de,hl
        ret
DTZ_Copy0:
        ld a,(hl)
        ld (de),a
        inc hl
        inc d
        djnz DTZ_Copy0
        ld a,80h
        ex de,hl
        ret
DTZ_Copy1:
        ld a,c
        ld c,(hl)
        inc hl
        xor c
        and 01h
        xor c
        rrca
        ld (de),a
        inc d
        djnz DTZ_Copy1
        ld a,c
        rrca
        and 80h
        or 40h
        ex de,hl
        ret
DTZ_Copy2:
        ld a,c
        ld c,(hl)
        inc hl
        xor c
        and 03h
        xor c
        rrca
        rrca
        ld (de),a
        inc d
        djnz DTZ_Copy2
        ld a,c
        rrca
        rrca
        and 0C0h
        or 20h
        ex de,hl
        ret
DTZ_Copy3:
        ld a,c
        ld c,(hl)
        inc hl
        xor c
        and 07h
        xor c
        rrca
        rrca
        rrca
        ld (de),a
        inc d
        djnz DTZ_Copy3
        ld a,c
        rrca
        rrca
        rrca
        and 0E0h
        or 10h
        ex de,hl
        ret
