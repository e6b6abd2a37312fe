#!/usr/bin/env python3
"""Independent Argon2id and AES-GCM for the crypto cross-checks.

Reads a JSON list of requests on stdin and writes a JSON list of answers, one per request. Byte values travel
as Base64. Requests:
  {"op": "argon2id", "password", "salt", "memory", "iterations", "parallelism", "hashLength"} -> {"key"}
  {"op": "open", "key", "payload" (text form), "aad" (or null)} -> {"plain"} or {"error": "InvalidTag"}
  {"op": "seal", "key", "plain", "aad" (or null)} -> {"payload" (text form)}
"""
import base64
import json
import sys

from argon2.low_level import Type, hash_secret_raw
from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def b(text):
    return base64.b64decode(text, validate=True)


def e(data):
    return base64.b64encode(data).decode("ascii")


def answer(r):
    op = r["op"]
    if op == "argon2id":
        key = hash_secret_raw(b(r["password"]), b(r["salt"]), time_cost=r["iterations"], memory_cost=r["memory"],
                              parallelism=r["parallelism"], hash_len=r["hashLength"], type=Type.ID, version=19)
        return {"key": e(key)}
    aad = b(r["aad"]) if r.get("aad") is not None else None
    if op == "open":
        obj = json.loads(b(r["payload"]).decode("utf-8"))
        try:
            plain = AESGCM(b(r["key"])).decrypt(b(obj["n"]), b(obj["c"]) + b(obj["m"]), aad)
        except InvalidTag:
            return {"error": "InvalidTag"}
        return {"plain": e(plain)}
    if op == "seal":
        import os
        nonce = os.urandom(12)
        sealed = AESGCM(b(r["key"])).encrypt(nonce, b(r["plain"]), aad)
        obj = {"n": e(nonce), "c": e(sealed[:-16]), "m": e(sealed[-16:]), "v": 1}
        return {"payload": e(json.dumps(obj, separators=(",", ":")).encode("utf-8"))}
    raise ValueError("unknown op " + op)


json.dump([answer(r) for r in json.load(sys.stdin)], sys.stdout)
