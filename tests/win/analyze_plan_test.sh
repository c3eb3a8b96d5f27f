#!/usr/bin/env bash
# Analyze and PlanClean through the built cleaner under Wine, against clutter
# planted in the throwaway prefix with modification times set from Linux.
set -euo pipefail
exe="${1:?path to ZenvoraTidora.exe}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="${TIDORA_WINEPREFIX:?}"

. "$here/scripts/lib/wine-env.sh"
local_appdata="$(wine_local_appdata "$prefix")" || { echo "no AppData\Local in $prefix"; exit 1; }
temp="$local_appdata/Temp/zv-analyze"
rm -rf "$temp" "$local_appdata/D3DSCache" "$local_appdata/zv-outside"
mkdir -p "$temp/sub" "$local_appdata/D3DSCache" "$local_appdata/zv-outside"
head -c 1000 /dev/zero >"$temp/old-1.tmp"
head -c 500 /dev/zero >"$temp/sub/old-2.tmp"
head -c 700 /dev/zero >"$temp/new.tmp"
head -c 2048 /dev/zero >"$local_appdata/D3DSCache/shader.bin"
head -c 9999 /dev/zero >"$local_appdata/zv-outside/not-ours.bin"
touch -d '3 days ago' "$temp/old-1.tmp" "$temp/sub/old-2.tmp" "$local_appdata/zv-outside/not-ours.bin"
touch -d '23 hours ago' "$temp/new.tmp"
# A link inside a target is neither followed nor counted.
ln -s ../../zv-outside "$temp/link"
# Two browser profiles, one named by its user in the browser's Local State.
chrome="$local_appdata/Google/Chrome"
rm -rf "$chrome"
mkdir -p "$chrome/User Data/Default/Cache" "$chrome/User Data/Profile 2/Cache"
printf '%s' '{"profile":{"info_cache":{"Default":{"name":""},"Profile 2":{"name":"İş Hesabı"}}}}' >"$chrome/User Data/Local State"
head -c 300 /dev/zero >"$chrome/User Data/Default/Cache/data_1"
head -c 400 /dev/zero >"$chrome/User Data/Profile 2/Cache/data_1"
touch -d '3 days ago' "$chrome/User Data/Default/Cache/data_1" "$chrome/User Data/Profile 2/Cache/data_1"

requests=$(cat <<'REQ'
{"id":1,"method":"BeginAnalysis"}
{"id":2,"method":"Analyze","params":[["user_temp","directx_shader"]]}
{"id":3,"method":"PlanClean","params":[{"ruleKeys":["user_temp"],"quarantine":true,"unknown":1}]}
{"id":4,"method":"PlanClean","params":[{"ruleKeys":["user_temp","windows_temp"]}]}
{"id":5,"method":"Analyze","params":[["edge_beta_cache"]]}
{"id":6,"method":"Analyze","params":["user_temp"]}
{"id":7,"method":"Analyze","params":[["chrome_cache"]]}
REQ
)
out="$(printf '%s\n' "$requests" | "$here/scripts/wine-run.sh" "$exe" --stdio | tr -d '\r')"
rm -rf "$temp" "$local_appdata/D3DSCache" "$local_appdata/zv-outside" "$chrome"

failures=0
expect() { # line id, fragment
  local line
  line="$(printf '%s\n' "$out" | grep -F "{\"id\":$1," || true)"
  if ! printf '%s' "$line" | grep -qF -- "$2"; then
    echo "answer $1 lacks: $2"
    echo "  got: $line"
    failures=$((failures + 1))
  fi
}
expect 2 '"items":[{"ruleKey":"directx_shader","name":"DirectX gölgelendirici önbelleği","category":"Sistem","path":"C:\\users\\'
expect 2 '\\AppData\\Local\\D3DSCache","sizeBytes":2048,"fileCount":1,"risk":15,"riskLabel":"Düşük","isCritical":false},{"ruleKey":"user_temp","name":"Kullanıcı geçici dosyaları"'
expect 2 '\\AppData\\Local\\Temp","sizeBytes":1500,"fileCount":2,"risk":10,"riskLabel":"Düşük","isCritical":false}],"totalBytes":3548,"totalFiles":3,"startedAt":"'
expect 2 '"warnings":[],"kept":[]}}'
expect 3 '"result":{"id":"plan-'
expect 3 '"actions":[{"name":"Kullanıcı geçici dosyaları","ruleKey":"user_temp","category":"Sistem","path":"C:\\users\\'
expect 3 '"expectedBytes":1500,"expectedFiles":2,"risk":10,"riskLabel":"Düşük","requiresAdmin":false,"reversible":true,"status":"ready","reason":"En az 1 gündür değişmeyen dosyalar"}],"totalBytes":1500,"totalFiles":2,"requiresElevation":false,"reversible":true,"warnings":[]}}'
expect 4 '"error":"güvenlik nedeniyle normal kullanıcı ve yönetici hedefleri aynı temizlik işleminde çalıştırılamaz; hedefleri ayrı ayrı çalıştırın"}'
expect 5 '"error":"geçersiz veya mevcut olmayan temizlik hedefi"}'
expect 6 '"error":"Analyze işleminin 1. bağımsız değişkeni geçersiz: metin listesi bekleniyordu"}'
expect 7 '"name":"Google Chrome önbelleği · Default · sayfa önbelleği"'
expect 7 '"name":"Google Chrome önbelleği · İş Hesabı · sayfa önbelleği"'
if [ "$failures" -ne 0 ]; then
  printf 'full output:\n%s\n' "$out"
  exit 1
fi
echo "Analyze and PlanClean answered as expected under Wine"
