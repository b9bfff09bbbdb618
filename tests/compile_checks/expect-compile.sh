#!/bin/sh
# expect-compile.sh COMPILER SOURCE FLAGS...: the source compiles as it is
# and fails with each of QM_WRONG_RECORD and QM_WRONG_HANDLER.
compiler=$1; source=$2; shift 2
"$compiler" -std=c++20 -fsyntax-only "$@" "$source" || { echo "the check does not compile as it is"; exit 1; }
for wrong in QM_WRONG_RECORD QM_WRONG_HANDLER; do
    if "$compiler" -std=c++20 -fsyntax-only "$@" -D$wrong "$source" 2>/dev/null; then
        echo "compiled with $wrong: a result of the wrong type was accepted"
        exit 1
    fi
done
echo "both wrong uses were refused"
