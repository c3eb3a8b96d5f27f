#!/usr/bin/env bash
# The built cleaner, under Wine, answers line-mode requests on its standard
# output, one line each, survives malformed lines, even one nested 50,000
# levels deep (it used to overflow the stack), refuses a blank line, a key
# named twice and a line of 3 MiB (it used to be held whole, whatever its
# size), and ends with code 0.
set -euo pipefail
exe="${1:?path to ZenvoraTidora.exe}"
here="$(cd "$(dirname "$0")/../.." && pwd)"

input=$(cat <<'REQ'
{"id":1,"method":"BeginAnalysis","params":[]}
this is not json
{"id":2,"method":"CancelAnalysis"}
{"id":3,"method":"Unknown"}
{"id":4,"method":"BeginAnalysis","params":[1]}
REQ
)
printf -v deep '%50000s' ''
deep="${deep// /[}${deep// /]}"
input+=$'\n''{"id":5,"method":"BeginAnalysis","params":['"$deep"']}'
input+=$'\n''{"id":6,"method":"CancelAnalysis"}'
input+=$'\n'
input+=$'\n''{"id":7,"method":"Unknown","method":"CancelAnalysis"}'
long=$(head -c 3145728 /dev/zero | tr '\0' x)
input+=$'\n''{"id":8,"method":"BeginAnalysis","params":["'"$long"'"]}'
input+=$'\n''{"id":9,"method":"CancelAnalysis"}'

expected=$(cat <<'OUT'
{"id":1,"result":null}
{"id":null,"error":"istek satırı okunamadı: geçerli bir JSON metni değil"}
{"id":2,"result":null}
{"id":3,"error":"bilinmeyen işlem: \"Unknown\""}
{"id":4,"error":"BeginAnalysis işlemi 0 bağımsız değişken bekliyor, 1 verildi"}
{"id":null,"error":"istek satırı okunamadı: JSON metni en çok 128 düzey iç içe olabilir"}
{"id":6,"result":null}
{"id":null,"error":"istek satırı boş"}
{"id":null,"error":"istek satırı okunamadı: JSON nesnesinde aynı anahtar iki kez var: \"method\""}
{"id":null,"error":"istek satırı en çok 1048576 bayt olabilir; bu satır okunmadı"}
{"id":9,"result":null}
OUT
)

answers="$(mktemp)"
trap 'rm -f "$answers"' EXIT
set +e
printf '%s\n' "$input" | "$here/scripts/wine-run.sh" "$exe" --stdio > "$answers"
status=${PIPESTATUS[1]}
set -e
actual=$(tr -d '\r' < "$answers")
if [ "$status" -ne 0 ]; then
  echo "line mode ended with code $status (want 0) after answering:"
  printf '%s\n' "$actual" | cut -c1-200
  exit 1
fi
if [ "$actual" != "$expected" ]; then
  echo "unexpected answers:"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") || true
  exit 1
fi

# The worker refuses a pipe name that is not its own kind and ends with code 2;
# two arguments are not enough for the worker switch.
set +e
"$here/scripts/wine-run.sh" "$exe" --elevated-pipe name token </dev/null >/dev/null 2>&1
worker=$?
# That start opens the window; a program that ends at once stands in for a
# browser whose window the user closed, which ends the program.
TIDORA_BROWSER='C:\windows\system32\hostname.exe' \
  "$here/scripts/wine-run.sh" "$exe" --elevated-pipe name </dev/null >/dev/null 2>&1
interactive=$?
set -e
if [ "$worker" -ne 2 ] || [ "$interactive" -ne 0 ]; then
  echo "exit codes: worker $worker (want 2), interactive $interactive (want 0)"
  exit 1
fi
echo "line mode answered $(printf '%s\n' "$expected" | wc -l) requests as expected"
