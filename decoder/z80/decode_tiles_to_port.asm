; SPDX-License-Identifier: Zlib
; Copyright (c) 2026 the Quillo tile tools authors.
; Free to use in any program, with no notice needed in the program itself;
; the licence's text is in LICENSE (installed: doc/quillo-tiles/copyright).
;
; DecodeTilesToPort: unpacks tiles to an output port, 8 OUTs a tile, top
; row first: straight into the VRAM of a TMS9918 or its kin (the MSX's
; port 98h; BEh on the ColecoVision, SG-1000 and Master System), with no
; buffer. The caller has set the video chip's address. It reads the bits
; with DecodeTilesFast's own code, so decode_tiles_fast.asm must be in the
; program too.
;
; In:  HL = first byte of the packed bits
;      E  = the port
;      BC = number of tiles (0 does nothing)
; Out: DE = just past the last packed byte read; AF, BC, HL, IX changed.
; Two OUTs are at least 38 T-states apart (the raw rows of a tile that
; starts on a byte; every other way is slower), more than the 29 that a
; TMS9918 needs between writes while it draws a Graphic II screen.
; Uses 12 bytes of stack and writes no other memory; no alternate
; registers, no IY, and nothing is written into the routine, so it runs
; from ROM. Every label starts with DTP_ (or is DecodeTilesToPort).
;
; Registers while decoding: A the bits of the current byte still to be
; read followed by a marker bit, DE the next packed byte, C the port and L
; a copy of it (DecodeTilesFast's code reads a row into C), H the row to
; write, B the rows left. IX points at a frame on the stack:
;   +0  ref1 .. ref4
;   +4  tiles left in this round (0 for 256)
;   +5  rounds left

DecodeTilesToPort:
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
        ex de,hl                ; DE the packed bits, L the port
        ld c,l
        ld a,80h                ; no bits left: the first read loads a byte
DTP_Tile:
        add a,a
        call z,DTF_Reload
        jp nc,DTP_Sim0
        add a,a
        call z,DTF_Reload
        jp c,DTP_Sim24
        add a,a
        call z,DTF_Reload
        jp c,DTP_Sim1
        call DTP_Copy           ; raw: the rows as they stand
DTP_Next:
        dec (ix+4)
        jp nz,DTP_Tile
        dec (ix+5)
        jp nz,DTP_Tile
        pop bc
        pop bc
        pop bc
        ret

; 0-sim: 1 and 0 or 1 for 00h or 0FFh, 0 and the row.
DTP_Sim0:
        ld b,8
DTP_S0Row:
        add a,a
        call z,DTF_Reload
        jr nc,DTP_S0Literal
        add a,a
        call z,DTF_Reload
        ld h,0
        jr nc,DTP_S0Put
        dec h
DTP_S0Put:
        out (c),h
        djnz DTP_S0Row
        jp DTP_Next
DTP_S0Literal:
        call DTF_Read8
        ld h,c
        ld c,l
        out (c),h
        djnz DTP_S0Row
        jp DTP_Next

; 1-sim: ref1, then 11 for ref1, 100 and 101 for 00h and 0FFh, 0 and the row.
DTP_Sim1:
        call DTF_Read8
        ld (ix+0),c
        ld c,l
        ld b,8
DTP_S1Row:
        add a,a
        call z,DTF_Reload
        jp c,DTP_S1Named
        call DTF_Read8
        ld h,c
        ld c,l
DTP_S1Put:
        out (c),h
        djnz DTP_S1Row
        jp DTP_Next
DTP_S1Named:
        add a,a
        call z,DTF_Reload
        jr nc,DTP_S1Solid
        ld h,(ix+0)
        jr DTP_S1Put
DTP_S1Solid:
        add a,a
        call z,DTF_Reload
        ld h,0
        jr nc,DTP_S1Put
        dec h
        jr DTP_S1Put

DTP_Sim24:
        add a,a
        call z,DTF_Reload
        jp c,DTP_Sim4
; 2-sim: ref1 ref2, then 110 and 111 for them, 100 and 101 for 00h and
; 0FFh, 0 and the row.
        ld b,2
        call DTF_Refs
        ld c,l
DTP_S2Row:
        add a,a
        call z,DTF_Reload
        jp c,DTP_S2Named
        call DTF_Read8
        ld h,c
        ld c,l
DTP_S2Put:
        out (c),h
        djnz DTP_S2Row
        jp DTP_Next
DTP_S2Named:
        add a,a
        call z,DTF_Reload
        jr nc,DTP_S2Solid
        add a,a
        call z,DTF_Reload
        jr c,DTP_S2Ref2
        ld h,(ix+0)
        jr DTP_S2Put
DTP_S2Ref2:
        ld h,(ix+1)
        jr DTP_S2Put
DTP_S2Solid:
        add a,a
        call z,DTF_Reload
        ld h,0
        jr nc,DTP_S2Put
        dec h
        jr DTP_S2Put

; 4-sim: ref1 .. ref4, then two bits for each row.
DTP_Sim4:
        ld b,4
        call DTF_Refs
        ld c,l
DTP_S4Row:
        add a,a
        call z,DTF_Reload
        jr c,DTP_S4High
        add a,a
        call z,DTF_Reload
        jr c,DTP_S4Ref2
        ld h,(ix+0)
        jr DTP_S4Put
DTP_S4Ref2:
        ld h,(ix+1)
        jr DTP_S4Put
DTP_S4High:
        add a,a
        call z,DTF_Reload
        jr c,DTP_S4Ref4
        ld h,(ix+2)
        jr DTP_S4Put
DTP_S4Ref4:
        ld h,(ix+3)
DTP_S4Put:
        out (c),h
        djnz DTP_S4Row
        jp DTP_Next

; The 8 rows of a raw tile out to the port, as DecodeTilesFast's DTF_Copy
; copies bytes: a loop for each number k of bits the current byte still
; holds, each row the current byte's last k bits and the next byte's
; first 8-k, merged and rotated by k. In: A the bits, DE the packed bits,
; C the port; out: DE past what was read, A the bits, L the port's copy.
DTP_Copy4:
        ld a,d
        ld d,(hl)
        inc hl
        xor d
        and 0Fh
        xor d
        rrca
        rrca
        rrca
        rrca
        out (c),a
        djnz DTP_Copy4
        ld a,d
        rrca
        rrca
        rrca
        rrca
        and 0F0h
        or 08h
        ex de,hl
        ret
DTP_Copy5:
        ld a,d
        ld d,(hl)
        inc hl
        xor d
        and 1Fh
        xor d
        rlca
        rlca
        rlca
        out (c),a
        djnz DTP_Copy5
        ld a,d
        rlca
        rlca
        rlca
        and 0F8h
        or 04h
        ex de,hl
        ret
DTP_Copy6:
        ld a,d
        ld d,(hl)
        inc hl
        xor d
        and 3Fh
        xor d
        rlca
        rlca
        out (c),a
        djnz DTP_Copy6
        ld a,d
        rlca
        rlca
        and 0FCh
        or 02h
        ex de,hl
        ret
DTP_Copy:
        ex de,hl                ; HL the packed bits, E the port's copy
        ld b,8
        ld d,a
        neg
        and d                   ; the marker alone: 80h when k is 0
        add a,a
        jr c,DTP_Copy0
        dec hl
        ld d,(hl)               ; the byte whose last bits are still to read
        inc hl
        add a,a
        jr c,DTP_Copy1
        add a,a
        jr c,DTP_Copy2
        add a,a
        jr c,DTP_Copy3
        add a,a
        jr c,DTP_Copy4
        add a,a
        jr c,DTP_Copy5
        add a,a
        jr c,DTP_Copy6
DTP_Copy7:
        ld a,d
        ld d,(hl)
        inc hl
        xor d
        and 7Fh
        xor d
        rlca
        out (c),a
        djnz DTP_Copy7
        ld a,d
        rlca
        and 0FEh
        or 01h
        ex de,hl
        ret
DTP_Copy0:
        ld a,(hl)
        out (c),a
        inc hl
        djnz DTP_Copy0
        ld a,80h
        ex de,hl
        ret
DTP_Copy1:
        ld a,d
        ld d,(hl)
        inc hl
        xor d
        and 01h
        xor d
        rrca
        out (c),a
        djnz DTP_Copy1
        ld a,d
        rrca
        and 80h
        or 40h
        ex de,hl
        ret
DTP_Copy2:
        ld a,d
        ld d,(hl)
        inc hl
        xor d
        and 03h
        xor d
        rrca
        rrca
        out (c),a
        djnz DTP_Copy2
        ld a,d
        rrca
        rrca
        and 0C0h
        or 20h
        ex de,hl
        ret
DTP_Copy3:
        ld a,d
        ld d,(hl)
        inc hl
        xor d
        and 07h
        xor d
        rrca
        rrca
        rrca
        out (c),a
        djnz DTP_Copy3
        ld a,d
        rrca
        rrca
        rrca
        and 0E0h
        or 10h
        ex de,hl
        ret
