"""Plain model of the check value, the block cipher and the content digest, for the tests.

Written from the algorithm descriptions (bit by bit, no tables beyond the S-boxes) so
that the library's table-driven and unrolled code has something independent to agree
with. Reads one command a line from stdin and writes one answer line for each:

  crc <hex bytes>                      -> 8 hex digits of the check value from 0
  encrypt <8 key words> <words...>     -> the words enciphered block by block
  encrypt0 ...                         -> the same with zero-extended table bytes
  hash <chunk sizes, comma-separated> <hex bytes>
                                       -> 64 hex digits of the byte image; each chunk is
                                          fed as the digest's incremental go does it
  hash0 ...                            -> the same with zero-extended table bytes
  pow <base> <exponent> <modulus>      -> hex of base^exponent mod modulus (an exponent
                                          of -1 gives the inverse)
  isprime <number>                     -> 1 for a probable prime, else 0

Words and numbers are hexadecimal; "-" stands for empty hex bytes.
"""

import sys

M32 = 0xFFFFFFFF

# The S-boxes of GOST R 34.12-2015 (Pi0..Pi7 of RFC 8891), rows K1..K8; K1 serves bits
# 0-3 of the round input and K8 bits 28-31.
K = [
    [12, 4, 6, 2, 10, 5, 11, 9, 14, 8, 13, 7, 0, 3, 15, 1],
    [6, 8, 2, 3, 9, 10, 5, 12, 1, 14, 4, 7, 11, 13, 0, 15],
    [11, 3, 5, 8, 2, 15, 10, 13, 14, 1, 7, 4, 12, 9, 6, 0],
    [12, 8, 2, 1, 13, 4, 15, 6, 7, 0, 10, 5, 3, 14, 9, 11],
    [7, 15, 5, 10, 8, 1, 6, 13, 0, 9, 3, 14, 11, 4, 2, 12],
    [5, 13, 15, 6, 9, 2, 12, 10, 11, 7, 8, 1, 4, 3, 14, 0],
    [8, 14, 2, 5, 6, 9, 1, 12, 15, 4, 11, 0, 13, 10, 3, 7],
    [1, 7, 14, 13, 0, 5, 8, 3, 4, 15, 10, 6, 9, 12, 11, 2],
]
# S1..S8 in the order the tables take them: S1 is the high nibble of T0 (bits 28-31).
S = [K[7], K[6], K[5], K[4], K[3], K[2], K[1], K[0]]
T = [[S[2 * t][i >> 4] * 16 + S[2 * t + 1][i & 15] for i in range(256)] for t in range(4)]


def crc(data):
    reg = 0

    def byte_step(r, b):
        x = r ^ (b << 8)
        for _ in range(8):
            x = ((x << 1) ^ 0x04C11DB7) if x & 0x80000000 else (x << 1)
            x &= M32
        return x

    def word_step(r, w):
        for shift in (24, 16, 8, 0):
            r = byte_step(r, (w >> shift) & 0xFF)
        return r

    whole = len(data) // 4
    for i in range(whole):
        reg = word_step(reg, int.from_bytes(data[4 * i:4 * i + 4], "little"))
    rest = data[4 * whole:]
    if rest:
        t = 0
        for b in rest:
            t = (t << 8) | b
        reg = word_step(reg, t)
    return reg


def f(x, sign_extend):
    def sx(v):
        # A byte of 0x80 or more, read as a signed char, turns every higher bit to 1.
        return (v | 0xFFFFFF00) if (sign_extend and v >= 0x80) else v

    y = sx(T[0][x >> 24])
    y = ((y << 8) | sx(T[1][(x >> 16) & 255])) & M32
    y = ((y << 8) | sx(T[2][(x >> 8) & 255])) & M32
    y = ((y << 8) | sx(T[3][x & 255])) & M32
    return ((y << 11) | (y >> 21)) & M32


ENCRYPT_ORDER = list(range(8)) * 3 + list(range(7, -1, -1))


def encrypt_block(key, a, b, sign_extend):
    n1, n2 = a, b
    for r, k in enumerate(ENCRYPT_ORDER):
        if r % 2 == 0:      # rounds 1, 3, ...: the odd ones
            n2 ^= f((n1 + key[k]) & M32, sign_extend)
        else:
            n1 ^= f((n2 + key[k]) & M32, sign_extend)
    return n2, n1


def hash_chunks(data, sizes, sign_extend):
    state = [0] * 8

    def block_step(block):
        m = [int.from_bytes(block[4 * i:4 * i + 4], "little") for i in range(8)]
        for i in range(4):
            state[2 * i], state[2 * i + 1] = encrypt_block(state, m[2 * i], m[2 * i + 1], sign_extend)

    def tail_step(c):
        x, y = c, c
        for j in range(4):
            x, y = encrypt_block(state, x, y, sign_extend)
            state[2 * j], state[2 * j + 1] = x, y

    pos = 0
    for size in sizes:
        chunk = data[pos:pos + size]
        pos += size
        whole = len(chunk) // 32
        for i in range(whole):
            block_step(chunk[32 * i:32 * i + 32])
        if len(chunk) % 32:
            for c in chunk[32 * whole:]:
                tail_step(c)
    assert pos == len(data), "chunk sizes must cover the data"
    return b"".join(w.to_bytes(4, "little") for w in state)


def self_check():
    # A round input whose T3 byte is 0x80 or more: every bit above that byte becomes 1,
    # whatever the other three bytes are.
    for x in range(0, 1 << 32, 0x01010101 * 7):
        b = T[3][x & 255]
        if b >= 0x80:
            want = ((0xFFFFFF00 | b) << 11 | (0xFFFFFF00 | b) >> 21) & M32
            assert f(x, True) == want, hex(x)
            assert f(x, False) != want, hex(x)
    for row in K:
        assert sorted(row) == list(range(16))


def is_probable_prime(n):
    if n < 2:
        return False
    for p in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37):
        if n % p == 0:
            return n == p
    d, s = n - 1, 0
    while d % 2 == 0:
        d, s = d // 2, s + 1
    for a in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53):
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = pow(x, 2, n)
            if x == n - 1:
                break
        else:
            return False
    return True


def hexbytes(text):
    return b"" if text == "-" else bytes.fromhex(text)


def main():
    self_check()
    out = []
    for line in sys.stdin:
        parts = line.split()
        if not parts:
            continue
        cmd = parts[0]
        if cmd == "crc":
            out.append("%08X" % crc(hexbytes(parts[1])))
        elif cmd in ("encrypt", "encrypt0"):
            key = [int(w, 16) for w in parts[1:9]]
            words = [int(w, 16) for w in parts[9:]]
            res = []
            for i in range(0, len(words), 2):
                res.extend(encrypt_block(key, words[i], words[i + 1], cmd == "encrypt"))
            out.append(" ".join("%08X" % w for w in res))
        elif cmd in ("hash", "hash0"):
            sizes = [int(s) for s in parts[1].split(",") if s != ""]
            out.append(hash_chunks(hexbytes(parts[2]), sizes, cmd == "hash").hex().upper())
        elif cmd == "pow":
            base, exponent, modulus = (int(p, 16) for p in parts[1:4])
            out.append("%X" % pow(base, exponent, modulus))
        elif cmd == "isprime":
            out.append("1" if is_probable_prime(int(parts[1], 16)) else "0")
        else:
            raise SystemExit("unknown command " + cmd)
    sys.stdout.write("\n".join(out) + ("\n" if out else ""))


if __name__ == "__main__":
    main()
