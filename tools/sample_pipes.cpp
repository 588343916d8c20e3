// The sample ".pipeinfo" files: the default pipes of the four-stroke and two-stroke engines, as
// the game builds them in, and a longer, brighter pipe for the av125's skins.
#include "tools/sample_pipes.h"

#include "tools/data_archive.h"

#include <string>

static const char four_stroke_pipe[] =
    "# The four-stroke engines' exhaust pipe.\n"
    "# pipe <length ft> <spread ft> <gain> <first tap> <last tap>\n"
    "pipe 5.0 0.9182072 -0.85 0 15\n";

static const char two_stroke_pipe[] =
    "# The two-stroke engines' exhaust pipe: an expansion chamber, short and tight.\n"
    "# pipe <length ft> <spread ft> <gain> <first tap> <last tap>\n"
    "pipe 1.75 0.3 -0.75 0 15\n";

static const char av125_pipe[] =
    "# The av125 skins: a longer chamber with one strong echo from its end.\n"
    "pipe 2.25 0.5 -0.6 0 14\n"
    "pipe 2.6 0 -0.2 15 15 # the tail pipe\n";

int sample_write_pipes(const char *folder)
{
    struct Pipe {
        const char *name, *text;
    };
    const Pipe pipes[] = {{"default250f.pipeinfo", four_stroke_pipe},
                          {"default125.pipeinfo", two_stroke_pipe},
                          {"av125.pipeinfo", av125_pipe}};
    for (const Pipe &pipe : pipes)
        if (!data_write_text((std::string(folder) + "/" + pipe.name).c_str(), pipe.text))
            return 0;
    return 1;
}
