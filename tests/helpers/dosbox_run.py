"""Runs a DOS program in DOSBox as if it were a program here: standard input
goes to a file that the program reads through DOS's redirection, its output
comes back from another, and its exit status from IF ERRORLEVEL. DOSBox runs
headless, with no sound, in a folder of its own mounted as C:, with a
configuration written here. What the program writes to standard error goes
to DOSBox's screen, not here. DOSBox runs in a process group of its own,
which is ended, and its folder removed, however this script ends.

Usage: dosbox_run.py PROGRAM.COM < INPUT > OUTPUT
"""
import os
import signal
import subprocess
import sys
import tempfile

MAX_STATUS = 3
# DOSBox as the tests run it: a small plain PC with no sound and nothing
# more than the program needs.
SETTINGS = """[sdl]
fullscreen=false
output=surface
[dosbox]
memsize=1
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
oplmode=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[dos]
xms=false
ems=false
umb=false
"""
CONF = SETTINGS + """[autoexec]
@echo off
mount c "{folder}"
c:
RUN.BAT
"""

# DOSBox's shell has no FOR, and makes the file of a redirection even on a
# line whose IF does not hold: the status goes through GOTO, highest first,
# as IF ERRORLEVEL N holds for N and above.
RUN = """@echo off
{name} < IN.TXT > OUT.TXT
{tests}
echo 0 > ST.TXT
goto end
{labels}
:end
exit
"""


# Started before DOSBox, on a pipe from this process: it is told DOSBox's
# id, then "done" once DOSBox has ended here. If this process goes first,
# however it goes (a caller's timeout kills it), the pipe's end tells the
# keeper, which ends DOSBox's group and removes the folder; it removes the
# folder in any case.
KEEPER = """
import os, shutil, signal, sys
said = sys.stdin.read().split()
if said and said[-1] != "done":
    try:
        os.killpg(int(said[0]), signal.SIGKILL)
    except ProcessLookupError:
        pass
shutil.rmtree(sys.argv[1], ignore_errors=True)
"""
# The keepers started here, reaped once they have done.
KEEPERS = []


def start_keeper(folder):
    """A keeper of folder, in a session of its own, and the file it reads:
    a process group's id written there, then "done" once that group has
    ended. When the file closes, however its writer went, the keeper ends
    the group if it was not done, and removes the folder."""
    read, write = os.pipe()
    keeper = subprocess.Popen([sys.executable, "-c", KEEPER, folder], stdin=read,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              start_new_session=True)
    os.close(read)
    return keeper, os.fdopen(write, "w")


def run_batch(files, batch, seconds=120):
    """Runs the lines of batch as RUN.BAT in DOSBox, in a folder holding
    files ({name: bytes}), and returns every file of the folder after it."""
    folder = tempfile.mkdtemp(prefix="prankshell-dosbox-")
    KEEPERS[:] = [k for k in KEEPERS if k.poll() is None]
    process, keeper = start_keeper(folder)
    KEEPERS.append(process)
    with keeper:
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        conf = os.path.join(folder, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(CONF.format(folder=folder))
        with open(os.path.join(folder, "RUN.BAT"), "w", newline="\r\n") as f:
            f.write(batch)
        env = {**os.environ, "SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy",
               "HOME": folder}
        # DOSBox starts only once the keeper has its group: a shell in that
        # group waits for the word first, and ends unstarted if this
        # process goes before giving it.
        dosbox = subprocess.Popen(["sh", "-c", 'read go && exec "$@"', "sh",
                                   "dosbox", "-conf", conf, "-noconsole", "-exit"], env=env,
                                  stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
        keeper.write(f"{dosbox.pid}\n")
        keeper.flush()
        dosbox.stdin.write(b"go\n")
        dosbox.stdin.close()
        try:
            dosbox.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            os.killpg(dosbox.pid, signal.SIGKILL)
            dosbox.wait()
            raise
        keeper.write("done\n")
        if dosbox.returncode != 0:
            raise subprocess.CalledProcessError(dosbox.returncode, "dosbox")
        found = {}
        for name in os.listdir(folder):
            with open(os.path.join(folder, name), "rb") as f:
                found[name] = f.read()
        return found


def run_in_dosbox(program, typed, seconds=120):
    """(output, status) of program run on the bytes typed."""
    name = os.path.basename(program).upper()
    with open(program, "rb") as f:
        files = {name: f.read(), "IN.TXT": typed}
    statuses = range(MAX_STATUS, 0, -1)
    found = run_batch(files, RUN.format(
        name=name, tests="\n".join(f"if errorlevel {n} goto s{n}" for n in statuses),
        labels="\n".join(f":s{n}\necho {n} > ST.TXT\ngoto end" for n in statuses)), seconds)
    return found["OUT.TXT"], int(found["ST.TXT"])


if __name__ == "__main__":
    out, status = run_in_dosbox(sys.argv[1], sys.stdin.buffer.read())
    sys.stdout.buffer.write(out)
    sys.exit(status)
