#!/usr/bin/env python3
# Writes the member seeds of the fuzz targets (fuzz/seeds/member): one small
# member per form type and feature, laid out column by column. Run it from
# this folder after a change; the files it writes are committed.
def L(form, cols=None, seq="     "):
    s = list(seq[:5].ljust(5) + form)
    s += [' '] * (100 - len(s))
    for c, t in (cols or {}).items():
        for i, ch in enumerate(t):
            s[c - 1 + i] = ch
    return ''.join(s)[:80].rstrip()

def C(f1='', op='', f2='', res='', ln='', dec='', ind='', rind='', lvl=''):
    d = {}
    if lvl: d[7] = lvl
    if ind: d[9] = ind
    if f1: d[18] = f1
    if op: d[28] = op
    if f2: d[33] = f2
    if res: d[43] = res
    if ln: d[52 - len(ln)] = ln
    if dec: d[52] = dec
    if rind: d[54] = rind
    return L('C', d)

seeds = {}
seeds['control.rpg'] = [L('H', {7: '*', 8: ' control statement only'}), L('H', {15: '1', 18: 'Y', 21: 'D', 57: 'Y', 75: 'CTRLPG'})]
seeds['files.rpg'] = [
    L('H'),
    L('F', {7: 'CARDS', 15: 'IP', 17: 'E', 19: 'F', 24: '  80', 40: 'DISK'}),
    L('F', {7: 'MASTER', 15: 'UC', 19: 'F', 24: ' 100', 29: '10AI', 35: '1', 40: 'DISK'}),
    L('F', {7: 'REPORT', 15: 'O', 19: 'F', 24: ' 132', 33: 'OF', 40: 'PRINTER'}),
    L('F', {7: 'SCREEN', 15: 'CF', 19: 'F', 24: '  80', 40: 'WORKSTN'}),
    L('F', {53: 'K', 54: 'NUM', 60: '  1'}),
    L('C', {28: 'SETON', 54: '      LR'}),
]
seeds['external.rpg'] = [
    L('F', {7: 'CUSTMAST', 15: 'IF', 19: 'E', 31: 'K', 40: 'DISK'}),
    L('F', {7: 'CUSTDSP', 15: 'CF', 19: 'E', 40: 'WORKSTN'}),
    L('F', {53: 'K', 54: 'SFILE', 60: 'LINES'}),
    L('F', {7: 'CUSTPRT', 15: 'O', 19: 'E', 40: 'PRINTER'}),
    L('F', {7: 'NOSUCH', 15: 'IF', 19: 'E', 40: 'DISK'}),
    C('CUSTNO', 'CHAIN', 'CUSTMAST', '', '', '', '', '90'),
    C('', 'EXFMT', 'PROMPT'),
    C('', 'WRITE', 'DETAIL'),
    C('', 'SETON', '', '', '', '', '', 'LR'),
]
seeds['extension.rpg'] = [
    L('H'),
    L('E', {27: 'ARR', 33: '  5', 36: '  10', 40: '  3', 44: '0'}),
    L('E', {27: 'TAB1', 33: '  2', 36: '   4', 40: '  5', 46: 'TAB2', 52: '  2'}),
    L('E', {11: 'INFILE', 19: 'OUTFILE', 27: 'BIG', 33: '  1', 36: '9999', 40: ' 10'}),
    L('L', {7: 'REPORT', 15: '066FL', 20: '060OL'}),
    L('E', {27: 'ALT', 36: '   3', 40: '  1'}),
    C('', 'SETON', '', '', '', '', '', 'LR'),
    '** ',
    '12345678901234567890',
    '1234512345ABCDE',
    '**',
    'XYZ',
]
seeds['input.rpg'] = [
    L('F', {7: 'CARDS', 15: 'IP', 17: 'E', 19: 'F', 24: '  80', 40: 'DISK'}),
    L('I', {7: 'CARDS', 15: 'AA', 19: '01', 24: '1', 26: 'C', 27: 'A'}),
    L('I', {44: '   1', 48: '   5', 52: '0', 53: 'NUMBER', 59: 'L1', 61: 'M1'}),
    L('I', {44: '   6', 48: '  30', 53: 'NAME'}),
    L('I', {43: 'P', 44: '  31', 48: '  35', 52: '2', 53: 'AMOUNT', 65: '10', 67: '11', 69: '12'}),
    L('I', {7: 'CARDS', 15: 'BB', 19: '02', 24: '1', 26: 'C', 27: 'B'}),
    L('I', {7: 'DS1', 19: 'DS'}),
    L('I', {44: '   1', 48: '  10', 53: 'SUB1'}),
    L('I', {44: '  11', 48: '  15', 52: '0', 53: 'SUB2'}),
    L('I', {7: 'EXTDS', 17: 'E', 19: 'DSCUSTMAST'}),
    L('I', {43: 'C', 44: "'TEXT'", 53: 'CONST1'}),
    L('I', {7: 'SDS', 18: 'S', 19: 'DS'}),
    L('I', {44: '   1', 48: '  10', 53: 'PGMNAM'}),
    C('', 'SETON', '', '', '', '', '', 'LR'),
]
seeds['calc.rpg'] = [
    L('H'),
    C('', 'Z-ADD', '0', 'COUNT', '5', '0'),
    C('COUNT', 'DOWLT', '10'),
    C('COUNT', 'ADD', '1', 'COUNT'),
    C('COUNT', 'IFEQ', '5'),
    C('', 'EXSR', 'SUB1'),
    C('', 'ELSE'),
    C('', 'MOVE', "'ABC'", 'TEXT', '3'),
    C('', 'END'),
    C('', 'END'),
    C('KEY', 'KLIST'),
    C('', 'KFLD', '', 'COUNT'),
    C('', 'CALL', "'SUBPGM'"),
    C('', 'PARM', '', 'TEXT'),
    C('COUNT', 'COMP', '3', '', '', '', '', '101112'),
    C('', 'GOTO', 'ENDTAG', '', '', '', 'N10'),
    C('ENDTAG', 'TAG'),
    C('', 'SETON', '', '', '', '', '', 'LR'),
    C('SUB1', 'BEGSR'),
    C('COUNT', 'MULT', '2', 'RESULT', '7', '2'),
    C('RESULT', 'DIV', '3', 'RESULT'),
    C('', 'MVR', '', 'REM', '5', '2'),
    C('', 'ENDSR'),
]
seeds['output.rpg'] = [
    L('F', {7: 'REPORT', 15: 'O', 19: 'F', 24: ' 132', 33: 'OF', 40: 'PRINTER'}),
    C('', 'Z-ADD', '1234', 'AMOUNT', '7', '2'),
    C('', 'SETON', '', '', '', '', '', 'LR'),
    L('O', {7: 'REPORT', 15: 'H', 17: '2', 18: '1', 23: '1P'}),
    L('O', {14: 'OR', 23: 'OF'}),
    L('O', {40: '  30', 45: "'TITLE OF THE REPORT'"}),
    L('O', {32: 'PAGE', 38: 'Z', 40: '  60'}),
    L('O', {7: 'REPORT', 15: 'D', 18: '1', 23: 'N01'}),
    L('O', {32: 'AMOUNT', 38: '1', 39: 'B', 40: '  20'}),
    L('O', {32: 'AMOUNT', 40: '  40', 45: "' ,   ,  0.  -'"}),
    L('O', {32: 'UDATE', 38: 'Y', 40: '  50'}),
    L('O', {7: 'REPORT', 15: 'T', 17: '2', 23: 'LR'}),
    L('O', {40: '  10', 45: "'END'"}),
    L('O', {32: '*IN', 40: '  20'}),
]
seeds['directives.rpg'] = [
    L('H'),
    L('H', {7: '/TITLE', 14: 'A TITLE FOR THE PAGES'}),
    L('F', {7: '/EJECT'}),
    L('F', {7: '/SPACE', 14: '3'}),
    L('F', {7: '/SPACE', 14: '999'}),
    L('F', {7: '/EJECT', 14: 'NOT BLANK'}),
    L('C', {7: '/UNKNOWN'}),
    L('C', {7: '/COPY', 13: 'COPYC'}),
    L('C', {7: '/COPY', 13: 'QRPGSRC,COPYI'}),
    L('C', {7: '/COPY', 13: 'FUZZLIB/QRPGSRC,NESTED'}),
    L('C', {7: '/COPY', 13: 'EMPTY'}),
    L('C', {7: '/COPY', 13: 'DUP'}),
    L('C', {7: '/COPY', 13: 'NOSUCH'}),
    L('C', {7: '/COPY', 13: 'FUZZPGM'}),
    L('C', {7: '/COPY', 13: '"..",COPYC'}),
    L('C', {7: '/COPY', 13: 'A/B/C,D'}),
    L('C', {7: '/COPY', 13: 'COPYC', 30: 'TRAILING'}),
    L('C', {7: '/EXEC SQL'}),
    L('C', {7: '+', 9: 'SELECT * FROM T'}),
    L('C', {7: '/END-EXEC'}),
    L('C', {7: '*', 8: ' a comment'}),
]
seeds['ctdata.rpg'] = [
    L('H', {26: 'S'}),
    L('E', {27: 'ARR', 33: '  3', 36: '   6', 40: '  4'}),
    L('E', {27: 'TABA', 33: '  1', 36: '   2', 40: '  2', 46: 'TABB', 52: '  3'}),
    C('', 'SETON', '', '', '', '', '', 'LR'),
    '**FTRANS',
    'AB',
    '**ALTSEQ       ',
    'ALTSEQ    C1C2',
    '**CTDATA ARR',
    'AAAABBBBCCCC',
    'DDDDEEEEFFFF',
    '**CTDATA TABA',
    'AAXYZ',
    'BBUVW',
    '** ',
]
seeds['order.rpg'] = [
    L('C', {28: 'SETON', 54: 'LR'}),
    L('F', {7: 'LATE', 15: 'IP', 19: 'F', 24: '  80', 40: 'DISK'}),
    L('I', {7: 'LATE', 15: 'AA', 19: '01'}),
    L('X'),
    L('E'), L('L'), L('E'),
    L(' '),
    '',
    L('O', {7: 'LATE', 15: 'D'}),
]
seeds['dbcs.rpg'] = [
    L('H'),
    L('C', {18: "'\x0eABCD\x0f'", 28: 'MOVE', 43: 'TEXT', 51: '6'}),
    L('C', {7: '*', 8: ' shifted text \x0e' + 'X' * 60 + '\x0f over the cut'}),
    L('C', {28: 'SETON', 54: 'LR'}),
]
seeds['empty.rpg'] = []
seeds['long_names.rpg'] = [
    L('H', {7: '*', 8: ' long names and a qualified /COPY'}),
    L('C', {7: '/COPY', 13: 'FUZZLIB/QRPGSRC,COPYC'}),
    C('LONGNAME1', 'IFEQ', 'LONGNAME2'),
    C('', 'ENDIF'),
]
for name, lines in seeds.items():
    with open('member/' + name, 'w', newline='') as f:
        f.write(''.join(l + '\n' for l in lines))
# CR LF line ends, a byte order mark, a line past column 80 and an
# end-of-file byte.
with open('member/crlf_bom.rpg', 'wb') as f:
    lines = seeds['calc.rpg'][:5] + [L('C', {7: '*'}) + ' ' * 10 + 'PAST COLUMN 80']
    f.write(b'\xef\xbb\xbf' + b''.join(l.encode() + b'\r\n' for l in lines) + b'\x1a')
