; SPDX-License-Identifier: Zlib
; Copyright (c) 2026 the Quillo tile tools authors.
; Free to use in any program, with no notice needed in the program itself;
; the licence's text is in LICENSE (installed: doc/quillo-tiles/copyright).
;
; DecodeTilesFast: unpacks tiles coded as the Quillo compressor writes them
; (the code is described in tiles/tile_format.h), for programs that
; decode while they run. decode_tiles.asm has DecodeTiles, the same call in
; a third of the bytes.
;
; In:  HL = first byte of the packed bits (the compressor's .db lines)
;      DE = destination, 8 bytes per tile, top row first
;      BC = number of tiles (0 does nothing)
; Out: DE = just past the last tile written; AF, BC, HL, IX changed.
; Uses 12 bytes of stack and no other memory; no alternate registers,
; no IY, and nothing is written into the routine, so it runs from ROM.
; Every label starts with DTF_ (or is DecodeTilesFast), so that the
; routine can go into any program beside DecodeTiles.
;
; Registers while decoding: A the bits of the current byte still to be
; read followed by a marker bit, DE the next packed byte, HL the next row
; to write, B the rows left, C a row being read. Each class has a loop of
; its own, with the row codes read inline. IX points at a frame on the
; stack:
;   +0  ref1 .. ref4
;   +4  tiles left in this round (0 for 256)
;   +5  rounds left
; Nothing is kept below the stack pointer: interrupts may come.

DecodeTilesFast:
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
DTF_Tile:
        add a,a
        call z,DTF_Reload
        jp nc,DTF_Sim0
        add a,a
        call z,DTF_Reload
        jp c,DTF_Sim24
        add a,a
        call z,DTF_Reload
        jp c,DTF_Sim1
        ld b,8                  ; raw: the rows as they stand
        call DTF_Copy
DTF_Next:
        dec (ix+4)
        jp nz,DTF_Tile
        dec (ix+5)
        jp nz,DTF_Tile
        ex de,hl                ; DE just past the last tile
        pop bc
        pop bc
        pop bc
        ret

; 0-sim: 1 and 0 or 1 for 00h or 0FFh, 0 and the row.
DTF_Sim0:
        ld b,8
DTF_S0Row:
        add a,a
        call z,DTF_Reload
        jr nc,DTF_S0Literal
        add a,a
        call z,DTF_Reload
        jr c,DTF_S0Set
        ld (hl),0
        inc hl
        djnz DTF_S0Row
        jp DTF_Next
DTF_S0Set:
        ld (hl),0FFh
        inc hl
        djnz DTF_S0Row
        jp DTF_Next
DTF_S0Literal:
        call DTF_Read8
        ld (hl),c
        inc hl
        djnz DTF_S0Row
        jp DTF_Next

; 1-sim: ref1, then 11 for ref1, 100 and 101 for 00h and 0FFh, 0 and the row.
DTF_Sim1:
        call DTF_Read8
        ld (ix+0),c
        ld b,8
DTF_S1Row:
        add a,a
        call z,DTF_Reload
        jp c,DTF_S1Named
        call DTF_Read8
DTF_S1Put:
        ld (hl),c
        inc hl
        djnz DTF_S1Row
        jp DTF_Next
DTF_S1Named:
        add a,a
        call z,DTF_Reload
        jr nc,DTF_S1Solid
        ld c,(ix+0)
        jr DTF_S1Put
DTF_S1Solid:
        add a,a
        call z,DTF_Reload
        jr c,DTF_S1Set
        ld (hl),0
        inc hl
        djnz DTF_S1Row
        jp DTF_Next
DTF_S1Set:
        ld (hl),0FFh
        inc hl
        djnz DTF_S1Row
        jp DTF_Next

DTF_Sim24:
        add a,a
        call z,DTF_Reload
        jp c,DTF_Sim4
; 2-sim: ref1 ref2, then 110 and 111 for them, 100 and 101 for 00h and
; 0FFh, 0 and the row.
        ld b,2
        call DTF_Refs
DTF_S2Row:
        add a,a
        call z,DTF_Reload
        jp c,DTF_S2Named
        call DTF_Read8
DTF_S2Put:
        ld (hl),c
        inc hl
        djnz DTF_S2Row
        jp DTF_Next
DTF_S2Named:
        add a,a
        call z,DTF_Reload
        jr nc,DTF_S2Solid
        add a,a
        call z,DTF_Reload
        jr c,DTF_S2Ref2
        ld c,(ix+0)
        jr DTF_S2Put
DTF_S2Ref2:
        ld c,(ix+1)
        jr DTF_S2Put
DTF_S2Solid:
        add a,a
        call z,DTF_Reload
        jr c,DTF_S2Set
        ld (hl),0
        inc hl
        djnz DTF_S2Row
        jp DTF_Next
DTF_S2Set:
        ld (hl),0FFh
        inc hl
        djnz DTF_S2Row
        jp DTF_Next

; 4-sim: ref1 .. ref4, then two bits for each row.
DTF_Sim4:
        ld b,4
        call DTF_Refs
DTF_S4Row:
        add a,a
        call z,DTF_Reload
        jr c,DTF_S4High
        add a,a
        call z,DTF_Reload
        jr c,DTF_S4Ref2
        ld c,(ix+0)
        jr DTF_S4Put
DTF_S4Ref2:
        ld c,(ix+1)
        jr DTF_S4Put
DTF_S4High:
        add a,a
        call z,DTF_Reload
        jr c,DTF_S4Ref4
        ld c,(ix+2)
        jr DTF_S4Put
DTF_S4Ref4:
        ld c,(ix+3)
DTF_S4Put:
        ld (hl),c
        inc hl
        djnz DTF_S4Row
        jp DTF_Next

; B references into the frame; B = 8 after.
DTF_Refs:
        push hl
        push ix
        pop hl
        call DTF_Copy
        pop hl
        ld b,8
        ret

; The next 8 bits into C; only A, C and DE change.
DTF_Read8:
        add a,a
        jp nz,DTF_Bit1
        ld a,(de)
        inc de
        rla
DTF_Bit1:
        rl c
        add a,a
        jp nz,DTF_Bit2
        ld a,(de)
        inc de
        rla
DTF_Bit2:
        rl c
        add a,a
        jp nz,DTF_Bit3
        ld a,(de)
        inc de
        rla
DTF_Bit3:
        rl c
        add a,a
        jp nz,DTF_Bit4
        ld a,(de)
        inc de
        rla
DTF_Bit4:
        rl c
        add a,a
        jp nz,DTF_Bit5
        ld a,(de)
        inc de
        rla
DTF_Bit5:
        rl c
        add a,a
        jp nz,DTF_Bit6
        ld a,(de)
        inc de
        rla
DTF_Bit6:
        rl c
        add a,a
        jp nz,DTF_Bit7
        ld a,(de)
        inc de
        rla
DTF_Bit7:
        rl c
        add a,a
        jp nz,DTF_Bit8
        ld a,(de)
        inc de
        rla
DTF_Bit8:
        rl c
        ret

; A held only its marker, which is now in the carry: take the next byte,
; its top bit out into the carry and the marker in.
DTF_Reload:
        ld a,(de)
        inc de
        rla
        ret

; B whole bytes of the stream to (HL) onwards, a loop for each number k of
; bits the current byte still holds: each byte is the current byte's last
; k bits and the next byte's first 8-k, found by merging the two and
; rotating the result by k. In: A the bits, DE the packed bits, HL where
; to write; out: HL and DE past what was read and written, A the bits.
DTF_Copy4:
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
        inc de
        djnz DTF_Copy4
        ld a,c
        rrca
        rrca
        rrca
        rrca
        and 0F0h
        or 08h
        ex de,hl
        ret
DTF_Copy5:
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
        inc de
        djnz DTF_Copy5
        ld a,c
        rlca
        rlca
        rlca
        and 0F8h
        or 04h
        ex de,hl
        ret
DTF_Copy6:
        ld a,c
        ld c,(hl)
        inc hl
        xor c
        and 3Fh
        xor c
        rlca
        rlca
        ld (de),a
        inc de
        djnz DTF_Copy6
        ld a,c
        rlca
        rlca
        and 0FCh
        or 02h
        ex de,hl
        ret
DTF_Copy:
        ex de,hl                ; HL the packed bits, DE where to write
        ld c,a
        neg
        and c                   ; the marker alone: 80h when k is 0
        add a,a
        jr c,DTF_Copy0
        dec hl
        ld c,(hl)               ; the byte whose last bits are still to read
        inc hl
        add a,a
        jr c,DTF_Copy1
        add a,a
        jr c,DTF_Copy2
        add a,a
        jr c,DTF_Copy3
        add a,a
        jr c,DTF_Copy4
        add a,a
        jr c,DTF_Copy5
        add a,a
        jr c,DTF_Copy6
DTF_Copy7:
        ld a,c
        ld c,(hl)
        inc hl
        xor c
        and 7Fh
        xor c
        rlca
        ld (de),a
        inc de
        djnz DTF_Copy7
        ld a,c
        rlca
        and 0FEh
        or 01h
        ex de,hl
        ret
DTF_Copy0:
        ld a,(hl)
        ld (de),a
        inc hl
        inc de
        djnz DTF_Copy0
        ld a,80h
        ex de,hl
        ret
DTF_Copy1:
        ld a,c
        ld c,(hl)
        inc hl
        xor c
        and 01h
        xor c
        rrca
        ld (de),a
        inc de
        djnz DTF_Copy1
        ld a,c
        rrca
        and 80h
        or 40h
        ex de,hl
        ret
DTF_Copy2:
        ld a,c
        ld c,(hl)
        inc hl
        xor c
        and 03h
        xor c
        rrca
        rrca
        ld (de),a
        inc de
        djnz DTF_Copy2
        ld a,c
        rrca
        rrca
        and 0C0h
        or 20h
        ex de,hl
        ret
DTF_Copy3:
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
        inc de
        djnz DTF_Copy3
        ld a,c
        rrca
        rrca
        rrca
        and 0E0h
        or 10h
        ex de,hl
        ret
