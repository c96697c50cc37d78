# Sourced by the scripts that start programs on loopback ports (bash).
#
# free_port prints a port on the loopback interface that nothing listens on,
# taken below the kernel's range of ephemeral ports: the tests that run
# beside these scripts bind their servers and connect their clients there,
# and one of them could take the port between this check and the bind.
free_port() {
  local port low=32768
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null
  [ "$low" -gt 21024 ] || low=32768
  while :; do
    port=$((20000 + RANDOM % (low - 20000)))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}
