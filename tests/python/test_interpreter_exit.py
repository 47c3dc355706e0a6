"""A program whose daemon threads are inside a validation when the interpreter
exits ends with its own status, not by a signal."""
import hashlib
import struct
import subprocess
import sys

import pytest

from pdf_fixtures import build_pdf, simple_pdf

# Four daemon threads validate the document from stdin until the main thread
# returns; the interpreter then ends them while they validate or wait for the
# interpreter lock.
CHILD = """
import sys, threading, time
import _tessora
data = sys.stdin.buffer.read()
profile = _tessora.ValidationProfile.PDF_A_2B

def validate_forever():
    while True:
        _tessora.validate_pdf_bytes(data, profile)

for _ in range(4):
    threading.Thread(target=validate_forever, daemon=True).start()
time.sleep(0.05)
"""

PASSWORD_PADDING = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")


def rc4(key, data):
    state = list(range(256))
    j = 0
    for i in range(256):
        j = (j + state[i] + key[i % len(key)]) & 255
        state[i], state[j] = state[j], state[i]
    i = j = 0
    out = bytearray()
    for byte in data:
        i = (i + 1) & 255
        j = (j + state[i]) & 255
        state[i], state[j] = state[j], state[i]
        out.append(byte ^ state[(state[i] + state[j]) & 255])
    return bytes(out)


def md5_rounds(data, key_length):
    digest = hashlib.md5(data).digest()
    for _ in range(50):
        digest = hashlib.md5(digest[:key_length]).digest()
    return digest[:key_length]


def rc4_rounds(key, data):
    for i in range(20):
        data = rc4(bytes(b ^ i for b in key), data)
    return data


def rc4_encrypted_pdf(string_count):
    """Revision 3 of the standard security handler with the empty password:
    every string object is decrypted with a key derived by MD5."""
    first_id, permissions, key_length = b"0123456789abcdef", -4, 16
    owner = rc4_rounds(md5_rounds(PASSWORD_PADDING, key_length), PASSWORD_PADDING)
    file_key = md5_rounds(PASSWORD_PADDING + owner + struct.pack("<i", permissions) + first_id, key_length)
    user = rc4_rounds(file_key, hashlib.md5(PASSWORD_PADDING + first_id).digest()) + bytes(16)
    first_string = 6
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /Strings 5 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        b"<< /Filter /Standard /V 2 /R 3 /Length 128 /P %d /O <%s> /U <%s> >>"
        % (permissions, owner.hex().encode(), user.hex().encode()),
        b"[" + b" ".join(b"%d 0 R" % n for n in range(first_string, first_string + string_count)) + b"]",
    ]
    for number in range(first_string, first_string + string_count):
        object_key = hashlib.md5(file_key + struct.pack("<I", number)[:3] + b"\0\0").digest()
        objects.append(b"<%s>" % rc4(object_key, b"string %d" % number).hex().encode())
    id_hex = first_id.hex().encode()
    return build_pdf(objects, trailer_extra=b"/Encrypt 4 0 R /ID [<%s> <%s>] " % (id_hex, id_hex))


@pytest.mark.parametrize("document", [simple_pdf, lambda: rc4_encrypted_pdf(5000)], ids=["plain", "rc4-encrypted"])
def test_exit_while_daemon_threads_validate(document):
    data = document()
    for _ in range(5):
        done = subprocess.run([sys.executable, "-c", CHILD], input=data, capture_output=True, timeout=120)
        assert done.returncode == 0, done.stderr.decode(errors="replace")
