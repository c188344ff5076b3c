; SPDX-License-Identifier: Zlib
; Copyright (c) 2026 the Quillo tile tools authors.
; Free to use in any program, with no notice needed in the program itself;
; the licence's text is in LICENSE (installed: doc/quillo-tiles/copyright).
;
; DecodeTilesXor: unpacks tiles XORed into what the destination holds:
; a sprite over a background, which a second call takes off again. It
; reads the bits with DecodeTilesFast's code: include decode_tiles_fast.asm.
;
; In:  HL = first byte of the packed bits
;      DE = destination, 8 bytes per tile, top row first
;      BC = number of tiles (0 does nothing)
; Out: DE = just past the last tile; AF, BC, HL, IX changed.
; Uses 12 bytes of stack and no other memory, no alternate registers, no
; IY, runs from ROM; every label starts with DTX_ (or is DecodeTilesXor).
; Registers as in DecodeTilesFast; a row goes in through A, so the bits
; wait in C meanwhile, or on the stack where C holds the row.

DecodeTilesXor:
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
DTX_Tile:
        add a,a
        call z,DTF_Reload
        jp nc,DTX_Sim0
        add a,a
        call z,DTF_Reload
        jp c,DTX_Sim24
        add a,a
        call z,DTF_Reload
        jp c,DTX_Sim1
        call DTX_Copy           ; raw: the rows as they stand
DTX_Next:
        dec (ix+4)
        jp nz,DTX_Tile
        dec (ix+5)
        jp nz,DTX_Tile
        ex de,hl                ; DE just past the last tile
        pop bc
        pop bc
        pop bc
        ret

; 0-sim: 1 and 0 or 1 for 00h or 0FFh, 0 and the row.
DTX_Sim0:
        ld b,8
DTX_S0Row:
        add a,a
        call z,DTF_Reload
        jr nc,DTX_S0Literal
        add a,a
        call z,DTF_Reload
        jr nc,DTX_S0Skip          ; 00h changes nothing
        ld c,a
        ld a,(hl)
        cpl
        ld (hl),a
        ld a,c
DTX_S0Skip:
        inc hl
        djnz DTX_S0Row
        jp DTX_Next
DTX_S0Literal:
        call DTF_Read8
        push af
        ld a,c
        xor (hl)
        ld (hl),a
        pop af
        inc hl
        djnz DTX_S0Row
        jp DTX_Next

; 1-sim: ref1, then 11 for ref1, 100 and 101 for 00h and 0FFh, 0 and the row.
DTX_Sim1:
        call DTF_Read8
        ld (ix+0),c
        ld b,8
DTX_S1Row:
        add a,a
        call z,DTF_Reload
        jp c,DTX_S1Named
        call DTF_Read8
        push af
        ld a,c
        xor (hl)
        ld (hl),a
        pop af
        inc hl
        djnz DTX_S1Row
        jp DTX_Next
DTX_S1Named:
        add a,a
        call z,DTF_Reload
        jr nc,DTX_S1Solid
        ld c,a
        ld a,(ix+0)
        xor (hl)
        ld (hl),a
        ld a,c
        inc hl
        djnz DTX_S1Row
        jp DTX_Next
DTX_S1Solid:
        add a,a
        call z,DTF_Reload
        jr nc,DTX_S1Skip
        ld c,a
        ld a,(hl)
        cpl
        ld (hl),a
        ld a,c
DTX_S1Skip:
        inc hl
        djnz DTX_S1Row
        jp DTX_Next
DTX_Sim24:
        add a,a
        call z,DTF_Reload
        jp c,DTX_Sim4
; 2-sim: ref1 ref2, then 110 and 111 for them, 100 and 101 for 00h and 0FFh.
        ld b,2
        call DTF_Refs
DTX_S2Row:
        add a,a
        call z,DTF_Reload
        jp c,DTX_S2Named
        call DTF_Read8
        push af
        ld a,c
        xor (hl)
        ld (hl),a
        pop af
        inc hl
        djnz DTX_S2Row
        jp DTX_Next
DTX_S2Named:
        add a,a
        call z,DTF_Reload
        jr nc,DTX_S2Solid
        add a,a
        call z,DTF_Reload
        ld c,a
        jr c,DTX_S2Ref2
        ld a,(ix+0)
        jr DTX_S2Put
DTX_S2Ref2:
        ld a,(ix+1)
DTX_S2Put:
        xor (hl)
        ld (hl),a
        ld a,c
        inc hl
        djnz DTX_S2Row
        jp DTX_Next
DTX_S2Solid:
        add a,a
        call z,DTF_Reload
        jr nc,DTX_S2Skip
        ld c,a
        ld a,(hl)
        cpl
        ld (hl),a
        ld a,c
DTX_S2Skip:
        inc hl
        djnz DTX_S2Row
        jp DTX_Next

; 4-sim: ref1 .. ref4, then two bits for each row.
DTX_Sim4:
        ld b,4
        call DTF_Refs
DTX_S4Row:
        add a,a
        call z,DTF_Reload
        jr c,DTX_S4High
        add a,a
        call z,DTF_Reload
        ld c,a
        jr c,DTX_S4Ref2
        ld a,(ix+0)
        jr DTX_S4Put
DTX_S4Ref2:
        ld a,(ix+1)
        jr DTX_S4Put
DTX_S4High:
        add a,a
        call z,DTF_Reload
        ld c,a
        jr c,DTX_S4Ref4
        ld a,(ix+2)
        jr DTX_S4Put
DTX_S4Ref4:
        ld a,(ix+3)
DTX_S4Put:
        xor (hl)
        ld (hl),a
        ld a,c
        inc hl
        djnz DTX_S4Row
        jp DTX_Next

; A raw tile's rows XORed in, a loop for each number k of bits left in
; the current byte, as DTF_Copy copies. HL, DE and A move past them.
DTX_Copy4:
        ld a,c
        ex de,hl
        ld c,(hl)
        inc hl
        ex de,hl
        xor c
        and 0Fh
        xor c
        rrca
        rrca
        rrca
        rrca
        xor (hl)
        ld (hl),a
        inc hl
        djnz DTX_Copy4
        ld a,c
        rrca
        rrca
        rrca
        rrca
        and 0F0h
        or 08h
        ret
DTX_Copy5:
        ld a,c
        ex de,hl
        ld c,(hl)
        inc hl
        ex de,hl
        xor c
        and 1Fh
        xor c
        rlca
        rlca
        rlca
        xor (hl)
        ld (hl),a
        inc hl
        djnz DTX_Copy5
        ld a,c
        rlca
        rlca
        rlca
        and 0F8h
        or 04h
        ret
DTX_Copy6:
        ld a,c
        ex de,hl
        ld c,(hl)
        inc hl
        ex de,hl
        xor c
        and 3Fh
        xor c
        rlca
        rlca
        xor (hl)
        ld (hl),a
        inc hl
        djnz DTX_Copy6
        ld a,c
        rlca
        rlca
        and 0FCh
        or 02h
        ret
DTX_Copy:
        ld b,8
        ld c,a
        neg
        and c                   ; the marker alone: 80h when k is 0
        add a,a
        jr c,DTX_Copy0
        ex de,hl
        dec hl
        ld c,(hl)               ; the byte whose last bits are still to read
        inc hl
        ex de,hl
        add a,a
        jr c,DTX_Copy1
        add a,a
        jr c,DTX_Copy2
        add a,a
        jr c,DTX_Copy3
        add a,a
        jr c,DTX_Copy4
        add a,a
        jr c,DTX_Copy5
        add a,a
        jr c,DTX_Copy6
DTX_Copy7:
        ld a,c
        ex de,hl
        ld c,(hl)
        inc hl
        ex de,hl
        xor c
        and 7Fh
        xor c
        rlca
        xor (hl)
        ld (hl),a
        inc hl
        djnz DTX_Copy7
        ld a,c
        rlca
        and 0FEh
        or 01h
        ret
DTX_Copy0:
        ld a,(de)
        xor (hl)
        ld (hl),a
        inc de
        inc hl
        djnz DTX_Copy0
        ld a,80h
        ret
DTX_Copy1:
        ld a,c
        ex de,hl
        ld c,(hl)
        inc hl
        ex de,hl
        xor c
        and 01h
        xor c
        rrca
        xor (hl)
        ld (hl),a
        inc hl
        djnz DTX_Copy1
        ld a,c
        rrca
        and 80h
        or 40h
        ret
DTX_Copy2:
        ld a,c
        ex de,hl
        ld c,(hl)
        inc hl
        ex de,hl
        xor c
        and 03h
        xor c
        rrca
        rrca
        xor (hl)
        ld (hl),a
        inc hl
        djnz DTX_Copy2
        ld a,c
        rrca
        rrca
        and 0C0h
        or 20h
        ret
DTX_Copy3:
        ld a,c
        ex de,hl
        ld c,(hl)
        inc hl
        ex de,hl
        xor c
        and 07h
        xor c
        rrca
        rrca
        rrca
        xor (hl)
        ld (hl),a
        inc hl
        djnz DTX_Copy3
        ld a,c
        rrca
        rrca
        rrca
        and 0E0h
        or 10h
        ret
