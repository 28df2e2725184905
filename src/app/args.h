// Args: the program's command line. The process entry reads it twice: a "pre-load" table of its
// own before the application exists (for --userconf), then the application's table.
//
//     Args args("Pellora 5.2");
//     args.parse(argc, argv);
//     if (args.keep.value()) ...          // 6005 "Value has multiple values" when given twice
#pragma once

#include <vimu/cmdline.h>

class Args : public Vimu::CmdArgs {
public:
    explicit Args(const Vimu::String& header);
    ~Args() override;

    ArgVal<bool> keep;
    ArgVal<bool> suicide;
    ArgVal<bool> killBrother;
    ArgVal<Vimu::String> url;
    ArgVal<bool> regProto;
    ArgVal<bool> admin;
    ArgVal<Vimu::String> userConf;
};
