"""An Xvfb of the tests' own, on a display it picks itself, for programs
that need a window: WebKit's MiniBrowser, DOSBox."""
import os
import shutil
import subprocess


def start():
    """Starts Xvfb and returns (its DISPLAY, its process). With -noreset: by
    default the server resets itself each time its last client leaves, and
    a program that connects meanwhile may never get its window."""
    read, write = os.pipe()
    server = subprocess.Popen(
        [os.environ.get("PRANKSHELL_XVFB") or shutil.which("Xvfb") or "Xvfb",
         "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        return ":" + f.readline().strip(), server


def stop(server):
    server.terminate()
    server.wait()
