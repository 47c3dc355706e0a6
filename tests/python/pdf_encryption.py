"""The standard security handler of revision 6 (AES-256) for the test
documents: the encryption dictionary that a user and an owner password give
(ISO 32000-2, algorithms 2.B, 8, 9 and 10), and the object bodies with their
strings and stream data encrypted. AES is written out here, encryption only, so that
the tests need no cryptography package."""
import hashlib
import os
import re
import struct


def _rotl8(x, shift):
    return ((x << shift) | (x >> (8 - shift))) & 0xFF


def _times2(x):
    return ((x << 1) ^ 0x1B) & 0xFF if x & 0x80 else x << 1


def _sbox():
    # p runs through the powers of 3, q through those of its inverse.
    box = [0x63] * 256
    p = q = 1
    while True:
        p = (p ^ (p << 1) ^ (0x1B if p & 0x80 else 0)) & 0xFF
        q ^= q << 1
        q ^= q << 2
        q ^= q << 4
        q &= 0xFF
        if q & 0x80:
            q ^= 0x09
        box[p] = q ^ _rotl8(q, 1) ^ _rotl8(q, 2) ^ _rotl8(q, 3) ^ _rotl8(q, 4) ^ 0x63
        if p == 1:
            return box


SBOX = _sbox()
# One round's SubBytes, ShiftRows and MixColumns for a byte in each row.
T0 = [(_times2(s) << 24) | (s << 16) | (s << 8) | (_times2(s) ^ s) for s in SBOX]
T1 = [(t >> 8) | ((t & 0xFF) << 24) for t in T0]
T2 = [(t >> 16) | ((t & 0xFFFF) << 16) for t in T0]
T3 = [(t >> 24) | ((t & 0xFFFFFF) << 8) for t in T0]


def _sub_word(w):
    return (SBOX[w >> 24] << 24) | (SBOX[(w >> 16) & 255] << 16) | (SBOX[(w >> 8) & 255] << 8) | SBOX[w & 255]


def _round_keys(key):
    words = len(key) // 4
    w = list(struct.unpack(">%dI" % words, key))
    rcon = 1
    for i in range(words, 4 * (words + 7)):
        t = w[i - 1]
        if i % words == 0:
            t = _sub_word(((t << 8) | (t >> 24)) & 0xFFFFFFFF) ^ (rcon << 24)
            rcon = _times2(rcon)
        elif words > 6 and i % words == 4:
            t = _sub_word(t)
        w.append(w[i - words] ^ t)
    return [w[i:i + 4] for i in range(0, len(w), 4)]


def aes_cbc_encrypt(key, iv, data):
    """AES-128 or AES-256 in CBC mode without padding; `data` is whole blocks.
    The rounds are written out on local names: the hash of revision 6 runs
    some ten thousand blocks."""
    keys = _round_keys(key)
    first, middle, last = keys[0], keys[1:-1], keys[-1]
    t0, t1, t2, t3, sbox = T0, T1, T2, T3, SBOX
    c0, c1, c2, c3 = struct.unpack(">4I", iv)
    words = struct.unpack(">%dI" % (len(data) // 4), data)
    out = []
    for at in range(0, len(words), 4):
        s0 = words[at] ^ c0 ^ first[0]
        s1 = words[at + 1] ^ c1 ^ first[1]
        s2 = words[at + 2] ^ c2 ^ first[2]
        s3 = words[at + 3] ^ c3 ^ first[3]
        for k0, k1, k2, k3 in middle:
            s0, s1, s2, s3 = (
                t0[s0 >> 24] ^ t1[(s1 >> 16) & 255] ^ t2[(s2 >> 8) & 255] ^ t3[s3 & 255] ^ k0,
                t0[s1 >> 24] ^ t1[(s2 >> 16) & 255] ^ t2[(s3 >> 8) & 255] ^ t3[s0 & 255] ^ k1,
                t0[s2 >> 24] ^ t1[(s3 >> 16) & 255] ^ t2[(s0 >> 8) & 255] ^ t3[s1 & 255] ^ k2,
                t0[s3 >> 24] ^ t1[(s0 >> 16) & 255] ^ t2[(s1 >> 8) & 255] ^ t3[s2 & 255] ^ k3)
        # The last round has no MixColumns.
        c0 = ((sbox[s0 >> 24] << 24) | (sbox[(s1 >> 16) & 255] << 16) | (sbox[(s2 >> 8) & 255] << 8)
              | sbox[s3 & 255]) ^ last[0]
        c1 = ((sbox[s1 >> 24] << 24) | (sbox[(s2 >> 16) & 255] << 16) | (sbox[(s3 >> 8) & 255] << 8)
              | sbox[s0 & 255]) ^ last[1]
        c2 = ((sbox[s2 >> 24] << 24) | (sbox[(s3 >> 16) & 255] << 16) | (sbox[(s0 >> 8) & 255] << 8)
              | sbox[s1 & 255]) ^ last[2]
        c3 = ((sbox[s3 >> 24] << 24) | (sbox[(s0 >> 16) & 255] << 16) | (sbox[(s1 >> 8) & 255] << 8)
              | sbox[s2 & 255]) ^ last[3]
        out += (c0, c1, c2, c3)
    return struct.pack(">%dI" % len(out), *out)


def revision6_hash(password, salt, user_key=b""):
    """Algorithm 2.B: the hash of a password, an 8-byte salt and, for the
    owner's, the 48 bytes of /U."""
    k = hashlib.sha256(password + salt + user_key).digest()
    rounds = 0
    while True:
        e = aes_cbc_encrypt(k[:16], k[16:32], (password + k + user_key) * 64)
        k = (hashlib.sha256, hashlib.sha384, hashlib.sha512)[sum(e[:16]) % 3](e).digest()
        rounds += 1
        if rounds >= 64 and e[-1] <= rounds - 32:
            return k[:32]


def _padded(data):
    pad = 16 - len(data) % 16
    return data + bytes([pad]) * pad


_ESCAPES = {ord("n"): b"\n", ord("r"): b"\r", ord("t"): b"\t", ord("b"): b"\b", ord("f"): b"\f"}


def _literal_string(body, at):
    """The bytes of the literal string whose "(" stands at `at`, and the position after its ")"."""
    out, depth, i = bytearray(), 0, at
    while True:
        c = body[i]
        i += 1
        if c == ord("\\"):
            c = body[i]
            i += 1
            if c in _ESCAPES:
                out += _ESCAPES[c]
            elif ord("0") <= c <= ord("7"):
                digits = re.match(rb"[0-7]{1,3}", body[i - 1:i + 2])[0]
                out.append(int(digits, 8) & 0xFF)
                i += len(digits) - 1
            elif c == ord("\r"):
                i += body[i:i + 1] == b"\n"
            elif c != ord("\n"):
                out.append(c)
            continue
        if c == ord("("):
            depth += 1
            if depth == 1:
                continue
        elif c == ord(")"):
            depth -= 1
            if depth == 0:
                return bytes(out), i
        out.append(c)


class Aes256Encryption:
    """Revision 6 with these passwords; every string and stream, the metadata
    stream included, is encrypted with the one file key."""

    def __init__(self, user_password=b"", owner_password=b"owner", permissions=-3392):
        self.file_key = os.urandom(32)
        self.permissions = permissions
        validation_salt, key_salt = os.urandom(8), os.urandom(8)
        self.u = revision6_hash(user_password, validation_salt) + validation_salt + key_salt
        self.ue = aes_cbc_encrypt(revision6_hash(user_password, key_salt), bytes(16), self.file_key)
        validation_salt, key_salt = os.urandom(8), os.urandom(8)
        self.o = revision6_hash(owner_password, validation_salt, self.u) + validation_salt + key_salt
        self.oe = aes_cbc_encrypt(revision6_hash(owner_password, key_salt, self.u), bytes(16), self.file_key)
        perms = struct.pack("<i", permissions) + b"\xff\xff\xff\xffTadb" + os.urandom(4)
        self.perms = aes_cbc_encrypt(self.file_key, bytes(16), perms)

    def dictionary(self):
        return (b"<< /Filter /Standard /V 5 /R 6 /Length 256 /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 "
                b"/Length 32 >> >> /StmF /StdCF /StrF /StdCF /O <%s> /U <%s> /OE <%s> /UE <%s> /Perms <%s> /P %d >>"
                % (self.o.hex().encode(), self.u.hex().encode(), self.oe.hex().encode(), self.ue.hex().encode(),
                   self.perms.hex().encode(), self.permissions))

    def encrypt(self, data):
        iv = os.urandom(16)
        return iv + aes_cbc_encrypt(self.file_key, iv, _padded(data))

    def encrypt_body(self, body):
        """An object body with its strings written as hexadecimal strings of
        their encrypted bytes; a stream as pdf_fixtures.stream writes it gets
        its data encrypted and its /Length set anew."""
        data = None
        if body.endswith(b"\nendstream"):
            body, data = body[:-len(b"\nendstream")].split(b"\nstream\n", 1)
            data = self.encrypt(data)
            body = re.sub(rb"/Length \d+", b"/Length %d" % len(data), body)
        out, i = bytearray(), 0
        while i < len(body):
            c = body[i:i + 1]
            if c == b"(":
                text, i = _literal_string(body, i)
            elif c == b"<" and body[i + 1:i + 2] != b"<":
                end = body.index(b">", i)
                text, i = bytes.fromhex(body[i + 1:end].decode()), end + 1
            else:
                step = 2 if body[i:i + 2] in (b"<<", b">>") else 1
                out += body[i:i + step]
                i += step
                continue
            out += b"<" + self.encrypt(text).hex().encode() + b">"
        if data is not None:
            out += b"\nstream\n" + data + b"\nendstream"
        return bytes(out)
