#!/usr/bin/env bash
# The echo benchmark with real sockets: five stations on addresses of this
# machine that drop echo requests, the sixth on 127.0.0.1. The five
# addresses live in a network namespace made here, behind a veth pair, where
# an nftables rule drops ICMP echo requests (and the TCP fallback's ports,
# so that the fallback meets silence too). Prints the longest time the
# user-interface thread was held and the delay of the sixth station's alarm,
# for the ICMP echo this user may open and for the TCP fallback, each beside
# the same probe with every echo waited for in turn (as the poll once did).
#
#   sudo bench/echo-netns.sh [BUILD_DIR]
#
# Needs root (ip netns, ip link, nft); without it, it says so and does
# nothing. The namespace and the veth pair are removed however it ends.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"

if [ "$(id -u)" -ne 0 ]; then
  echo "echo-netns: skipped: making a network namespace, a veth pair and an nftables rule needs root (run it with sudo)"
  exit 0
fi
for tool in ip nft; do
  if ! command -v "$tool" >/dev/null; then
    echo "echo-netns: skipped: '$tool' is missing (scripts/install-deps.sh installs it)"
    exit 0
  fi
done
if [ ! -x "$build/bench/echo_bench" ]; then
  echo "echo-netns: $build/bench/echo_bench is not built (ninja -C $build echo_bench)" >&2
  exit 1
fi

ns="tarn-echo-$$"
host_if="tarnE$$h"
ns_if="tarnE$$n"
host_if="${host_if:0:15}"
ns_if="${ns_if:0:15}"
# RFC 2544's benchmarking range: nothing real lives there.
net=198.18.77
silent="$net.2,$net.3,$net.4,$net.5,$net.6"

cleanup() {
  ip link del "$host_if" 2>/dev/null || true
  ip netns del "$ns" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if ip -o addr show | grep -q " $net\." || [ -n "$(ip route show "$net.0/24")" ]; then
  echo "echo-netns: $net.0/24 is already in use on this machine; not touching it" >&2
  exit 1
fi

ip netns add "$ns"
ip link add "$host_if" type veth peer name "$ns_if"
ip link set "$ns_if" netns "$ns"
ip addr add "$net.1/24" dev "$host_if"
ip link set "$host_if" up
ip -n "$ns" link set lo up
for a in ${silent//,/ }; do ip -n "$ns" addr add "$a/24" dev "$ns_if"; done
ip -n "$ns" link set "$ns_if" up
ip netns exec "$ns" nft -f - <<NFT
table inet tarn_echo_bench {
  chain input {
    type filter hook input priority 0; policy accept;
    icmp type echo-request counter drop
    tcp dport { 139, 445, 2049 } counter drop
  }
}
NFT

export QT_QPA_PLATFORM=offscreen TARN_ECHO_SILENT="$silent"
echo "echo-netns: five stations at $silent (namespace $ns drops their echo requests), the sixth on 127.0.0.1"
for kind in icmp tcp; do
  TARN_ECHO_KIND="$kind" "$build/bench/echo_bench" --benchmark_filter='echoes:[23]'
done
echo "echo-netns: what the namespace dropped:"
ip netns exec "$ns" nft list table inet tarn_echo_bench | grep -E 'counter packets' | sed 's/^[[:space:]]*/  /'
