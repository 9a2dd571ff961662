#!/usr/bin/env bash
# scripts/run in a sandbox: the build is a stand-in cmake whose "program" marks every data file
# of its folder as priced, so that what a rerun keeps or lays afresh shows in the files.
# Usage: tst_run.sh PATH/TO/scripts/run
set -uo pipefail
script="$1"
box="$(mktemp -d)"
trap 'rm -rf "$box"' EXIT
failures=0
check() { # description, then the command that must succeed
    local what="$1"; shift
    if "$@"; then echo "PASS   : $what"; else echo "FAIL!  : $what"; failures=$((failures + 1)); fi
}

mkdir -p "$box/scripts" "$box/examples/cotacao" "$box/bin"
cp "$script" "$box/scripts/run"
cat > "$box/scripts/deps.sh" <<'DEPS'
need_packages() { :; }
BUILD_PACKAGES=()
DEPS
printf 'itens' > "$box/examples/Comercial.xml"
printf 'socios' > "$box/examples/QuadroSocio.xml"
printf 'cotacao' > "$box/examples/cotacao/Cotação.xml"
cat > "$box/bin/cmake" <<'CMAKE'
#!/usr/bin/env bash
echo "$*" >> "$SANDBOX/cmake.log"
if [ "$1" = "--build" ]; then
    mkdir -p build
    printf '#!/bin/sh\nfor f in "$(dirname "$0")"/*.xml; do printf " priced" >> "$f"; done\n' \
        > build/propostas
    chmod +x build/propostas
fi
CMAKE
chmod +x "$box/bin/cmake"

run() {
    (cd "$box" && SANDBOX="$box" PATH="$box/bin:$PATH" QT_QPA_PLATFORM=offscreen \
        bash scripts/run "$@" >/dev/null 2>&1)
}
content() { cat "$box/$1" 2>/dev/null; }

check "first start lays a copy and opens it" run
check "the copy is the sample, priced once" [ "$(content run/Comercial.xml)" = "itens priced" ]
check "the second start keeps what was priced" run
check "the work stays across starts" [ "$(content run/Comercial.xml)" = "itens priced priced" ]
check "--novo starts over" run --novo
check "a fresh copy after --novo" [ "$(content run/Comercial.xml)" = "itens priced" ]
check "every sample file is copied" [ "$(content run/QuadroSocio.xml)" = "socios priced" ]
check "the quotation sample opens" run cotacao
check "the quotation has a folder of its own" [ "$(content "run-cotacao/Cotação.xml")" = "cotacao priced" ]
check "the bidding copy is left alone" [ "$(content run/Comercial.xml)" = "itens priced" ]
check "packet-tool is built with the program" grep -q -- "--target propostas packet-tool" "$box/cmake.log"
check "the samples are never written" [ "$(content examples/Comercial.xml)" = "itens" ]
run --sem-sentido
check "an unknown argument is refused" [ $? -eq 2 ]

[ "$failures" -eq 0 ] && echo "Totals: all passed" || echo "Totals: $failures failed"
exit $(( failures > 0 ))
