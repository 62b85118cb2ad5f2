// corvalis-peak-memory OUT PROGRAM [ARGS...]: runs PROGRAM with its output
// into the file OUT and prints "<peak resident KiB> <exit status>". A child
// starts with the peak of the process that forked it, so a test measures our
// programs through this small one rather than forking them itself.
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: corvalis-peak-memory OUT PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!std::freopen(argv[1], "w", stdout))
            ::_exit(127);
        ::execv(argv[2], argv + 2);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status))
        return 1;
    std::printf("%ld %d\n", usage.ru_maxrss, WEXITSTATUS(status));
    return 0;
}
