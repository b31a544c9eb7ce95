# Sourced by scripts/bench and bench/qvconv_processes: where and under what
# load a benchmark runs.
#
# qv_bench_cpu         prints the CPU to pin the runs to (taskset -c): QV_BENCH_CPU
#                      when set, else the least busy CPU other than CPU 0 (where
#                      the kernel's interrupts and housekeeping land) over one
#                      second, the highest-numbered of equals. The machine is
#                      shared: the choice only avoids a CPU that is busy now.
# qv_load_average WHEN prints the load average with a label, for the report's
#                      head and foot, so that a run under load can be told.

qv_bench_cpu() {
  if [ -n "${QV_BENCH_CPU:-}" ]; then
    echo "$QV_BENCH_CPU"
    return
  fi
  local before after
  before=$(grep '^cpu[0-9]' /proc/stat)
  sleep 1
  after=$(grep '^cpu[0-9]' /proc/stat)
  # Fields: name user nice system idle iowait irq softirq steal ...; busy is
  # all but idle and iowait.
  paste <(echo "$before") <(echo "$after") | awk '
    { n = NF / 2; busy = 0; all = 0
      for (i = 2; i <= n; i++) { d = $(n + i) - $i; all += d; if (i != 5 && i != 6) busy += d }
      cpu = substr($1, 4) + 0
      if (cpu != 0 && (best == "" || busy / (all + 1) <= least)) { least = busy / (all + 1); best = cpu } }
    END { print best }'
}

qv_load_average() {
  echo "load average $1: $(cut -d' ' -f1-3 /proc/loadavg)"
}
