#!/bin/sh
# Fails when the signal-path library holds a fused multiply-add (vfmadd,
# vfmsub, vfnmadd, vfnmsub in any form): the vector units are built without
# contraction, and one fused product would change the reference's rounding.
# It must hold AVX-512 code, so that the check saw the widest unit.
#   no-fused-multiply-add.sh <library>
set -eu
code=$(objdump -d --no-show-raw-insn "$1")
[ -n "$code" ] || { echo "$0: objdump printed nothing for $1" >&2; exit 1; }
if printf '%s\n' "$code" | grep -E '[[:space:]]vfn?m(add|sub)[0-9a-z]*[[:space:]]'; then
    echo "$0: fused multiply-adds in $1" >&2
    exit 1
fi
printf '%s\n' "$code" | grep -q '%zmm' || { echo "$0: no AVX-512 code in $1" >&2; exit 1; }
echo "no fused multiply-add in $(printf '%s\n' "$code" | grep -c '^ ') instructions of $1"
