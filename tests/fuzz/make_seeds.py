#!/usr/bin/env python3
"""Writes the committed seed corpora under corpus/<target>/.

Run from anywhere: python3 tests/fuzz/make_seeds.py. The output is
deterministic; re-running it rewrites the same files.
"""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def block(xml, length=None, magic=0x21324356, terminator=b"\0"):
    """A state block: magic, length field (signed when negative), text, zero byte."""
    body = xml.encode("utf-8") if isinstance(xml, str) else xml
    n = len(body) if length is None else length
    return struct.pack("<I", magic) + struct.pack("<i" if n < 0 else "<I", n) + body + terminator


def param(pid, value):
    return '<PARAM id="%s" value="%s"/>' % (pid, value)


DEFAULTS = [("chorus_on", "1.00000000000000000000"), ("chorus_depth", "0.00000000000000000000"),
            ("chorus_speed", "0.00000000000000000000"), ("chorus_mix", "10.00000000000000000000"),
            ("stereo_proc", "1.00000000000000000000")]


def state(params, root="ChorusID"):
    return "<%s>%s</%s>" % (root, "".join(param(p, v) for p, v in params), root)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def state_seed(name, data):
    """A state block for the processor and the raw-block reader; its text for the text reader."""
    write("fuzz_state", name, data)
    write("fuzz_state_block", name, data)
    if len(data) > 8:
        write("fuzz_state_text", name, data[8:].split(b"\0")[0])


def state_seeds():
    default = state(DEFAULTS)
    state_seed("default", block(default))
    state_seed("lower-case-root", block(state(DEFAULTS, "chorusid")))
    state_seed("missing-stereo-proc", block(state(DEFAULTS[:4])))
    state_seed("short-values", block(state([(p, "10") for p, _ in DEFAULTS])))
    state_seed("odd-values", block(state([("chorus_on", "nan"), ("chorus_depth", "inf"),
                                                   ("chorus_speed", "-1e999"), ("chorus_mix", "abc"),
                                                   ("stereo_proc", "0x1p3")])))
    state_seed("duplicates-and-strangers",
          block(state(DEFAULTS + [("chorus_depth", "7"), ("unknown", "3")]) .replace(
              "</ChorusID>", '<OTHER id="chorus_mix" value="1"/><PARAM value="4"/></ChorusID>')))
    state_seed("declaration-and-dtd",
          block('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE ChorusID [<!ENTITY x "5">]>' + default))
    laughs = "".join('<!ENTITY l%d "%s">' % (i, ("&l%d;" % (i - 1)) * 10) for i in range(1, 10))
    state_seed("entity-expansion",
          block('<!DOCTYPE ChorusID [<!ENTITY l0 "lol">%s]><ChorusID><PARAM id="chorus_mix" value="&l9;"/></ChorusID>' % laughs))
    state_seed("external-entity",
          block('<!DOCTYPE ChorusID SYSTEM "/etc/passwd"><ChorusID><PARAM id="chorus_mix" value="&x;"/></ChorusID>'))
    state_seed("deep-nesting", block("<ChorusID>" + "<a>" * 4000 + "</a>" * 4000 + "</ChorusID>"))
    state_seed("deep-unclosed", block("<ChorusID>" + "<a>" * 8000))
    state_seed("huge-attribute",
          block('<ChorusID><PARAM id="chorus_mix" value="%s"/></ChorusID>' % ("9" * 60000)))
    state_seed("many-attributes",
          block('<ChorusID><PARAM %s id="chorus_mix" value="3"/></ChorusID>' % " ".join('a%d="%d"' % (i, i) for i in range(2000))))
    state_seed("invalid-utf8",
          block(b'<ChorusID><PARAM id="chorus_\xff\xfe" value="\xc3\x28\xe2\x82"/>' + b'<PARAM id="chorus_depth" value="5\xed\xa0\x80"/></ChorusID>'))
    state_seed("length-past-end", block(default, length=0x7FFFFFF0))
    state_seed("length-negative", block(default, length=-5))
    state_seed("length-zero", block(default, length=0))
    state_seed("length-short", block(default, length=40))
    state_seed("wrong-magic", block(default, magic=0x56433221))
    state_seed("header-only", struct.pack("<II", 0x21324356, 1))
    state_seed("embedded-zero", block(default[:50] + "\0" + default[50:]))
    state_seed("escapes", block('<ChorusID><PARAM id="chorus&#95;mix" value="&#x33;&amp;&lt;&#1114112;"/></ChorusID>'))
    state_seed("cdata-and-comments", block("<ChorusID><!-- c --><![CDATA[x]]>text" + param("chorus_mix", "2") + "</ChorusID>"))
    state_seed("foreign-root", block(default.replace("ChorusID", "PluginState")))


def text_seeds():
    for i, text in enumerate(["On", "Off", "Mono", "Stereo", "off", "", "5", "0.50", "10", "-3", "1e999", "-1e999",
                              "nan", "NaN", "inf", "-Infinity", "  3.7abc", "0x10", "\t\n7", "1,5", "99999999999999999999"]):
        write("fuzz_parameter_text", "text-%02d" % i, text.encode("utf-8"))
    write("fuzz_parameter_text", "invalid-utf8", b"\xff\xfe\xc3\x28")
    write("fuzz_parameter_text", "nan-bits", struct.pack("<f", float("nan")) + b"5")
    write("fuzz_parameter_text", "denormal-bits", struct.pack("<I", 1))


def binary_seeds(target, count, length, seed):
    rng = random.Random(seed)
    for i in range(count):
        write(target, "random-%02d" % i, bytes(rng.randrange(256) for _ in range(length)))


if __name__ == "__main__":
    state_seeds()
    text_seeds()
    binary_seeds("fuzz_control_queue", 8, 96, 1)
    binary_seeds("fuzz_host_calls", 12, 160, 2)
