#!/bin/sh
# The first process of the KMS test machine: sets the machine up as a bare console with its KMS
# and input devices as udev would leave them, then runs what the test sends on the second serial
# port (or the port ostiv.agent= names on the kernel's command line: the arm64 board's virtio
# console), one command a line, and answers there with lines that start with "@".
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t debugfs debug /sys/kernel/debug
mount -t devtmpfs dev /dev 2>/dev/null
mount -t tmpfs tmp /tmp
mount -t tmpfs run /run
# POSIX shared memory, where sway puts the keymap it hands its clients.
mkdir -p /dev/shm && mount -t tmpfs shm /dev/shm
for module in bochs virtio-gpu evdev psmouse virtio-input virtio-console; do modprobe -q "$module"; done
for _ in $(seq 50); do [ -e /dev/dri/card0 ] && break; sleep 0.1; done
chgrp video /dev/dri/card* && chmod 660 /dev/dri/card*
chgrp input /dev/input/event* && chmod 660 /dev/input/event*
chgrp tty /dev/tty0 && chmod 620 /dev/tty0

# The console as a user left it: a line of text, no cursor, and the terminal open with echo on,
# so that a key that reached it would show.
printf '\033[?25l\033[2J\033[HThe text console of the ostiv KMS test machine.\n' >/dev/tty1
sleep 1000000 </dev/tty1 &

port=/dev/ttyS1
for word in $(cat /proc/cmdline); do
  case $word in ostiv.agent=*) port=${word#ostiv.agent=} ;; esac
done
for _ in $(seq 50); do [ -e "$port" ] && break; sleep 0.1; done
exec 3<>"$port"
stty -F "$port" raw -echo
# Every line of the output ends, also the last of a program killed mid-line, so that "@end"
# starts a line of its own.
answer() {
  echo "@exit $1" >&3
  sed -e 's/^/@err /' -e '$a\' "$2.err" >&3
  sed -e 's/^/@out /' -e '$a\' "$2.out" >&3
  echo "@end" >&3
}
echo "@ready" >&3
pid=
while read -r verb rest <&3; do
  case $verb in
    start) # a program that runs while the test looks at the screen
      # As typed at a console's shell: a job started with & here has SIGINT and SIGQUIT ignored,
      # which the programs keep as they find them.
      sh -c "exec env --default-signal $rest" </dev/null >/tmp/started.out 2>/tmp/started.err &
      pid=$!
      echo "@started $pid" >&3 ;;
    kill) kill -"$rest" "$pid"; echo "@done" >&3 ;;
    wait)
      # A program still there 20 s on: what it waits for, on the console the test shows.
      (sleep 20; for f in status wchan stack; do echo "$pid $f:"; cat "/proc/$pid/$f"; done; \
        for t in /proc/"$pid"/task/*; do echo "$t: $(cat "$t/wchan") $(cat "$t/stat")"; \
        cat "$t/stack"; done) >/dev/console 2>&1 &
      watch=$!
      wait "$pid"
      status=$?
      kill "$watch" 2>/dev/null
      answer "$status" /tmp/started ;;
    run) sh -c "$rest" </dev/null >/tmp/run.out 2>/tmp/run.err; answer $? /tmp/run ;;
    off) echo o >/proc/sysrq-trigger ;;
    *) echo "@unknown $verb" >&3 ;;
  esac
done
