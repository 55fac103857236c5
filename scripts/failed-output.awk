# Prints what CTest (--output-on-failure) showed of each test that did not pass: its result line,
# then the head and the tail of its output, which follows up to the next test's line.
function flush(   i) {
  if (n == 0) return
  for (i = 1; i <= n; i++)
    if (i <= 20 || i > n - 40) print lines[i]
    else if (i == 21) print "  [" n - 60 " lines left out]"
  n = 0
}
/^ *[0-9]+\/[0-9]+ Test +#/ { flush(); keep = ($0 !~ /Passed|Skipped/) }
/^ *Start +[0-9]+:/ || /^(Label Time Summary|[0-9]+% tests passed)/ { flush(); keep = 0 }
keep { lines[++n] = $0 }
END { flush() }
