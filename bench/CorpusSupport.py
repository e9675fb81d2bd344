# What the corpus generators share: running the outside producers and
# writing small PDF files by hand.
import shutil
import subprocess


def run(*args, **kw):
    try:
        return subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300,
                              **kw).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def have(tool):
    return shutil.which(tool) is not None


def ps_string(s):
    return "(" + s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def write_pdf(path, objects):
    """Objects numbered from 1: a bytes body, or (dict bytes, stream bytes)."""
    data = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, o in enumerate(objects, 1):
        offsets.append(len(data))
        if isinstance(o, tuple):
            body = b"<< " + o[0] + b" /Length %d >>\nstream\n" % len(o[1]) + o[1] + b"\nendstream"
        else:
            body = o
        data += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        data += b"%010d 00000 n \n" % off
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    open(path, "wb").write(data)
