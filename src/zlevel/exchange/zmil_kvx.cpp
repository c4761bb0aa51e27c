// The Z-level exchange-format file header.
#include "zlevel/exchange/zmil_kvx.h"

#include "models/kvx_elem.h"

namespace tarnwick {

int kvx_write_file_header(std::FILE* file) {
    if (file == nullptr) return 0;
    // The semicolon and the German word for decimal places are output text, so editing them
    // changes the header written to the file.
    std::fprintf(file, "%s\n%s\nGeometry\ncuzmiltl\n\nvprecision(8) ; Nachkommastellen\n\n",
                 kvx_maker_line, kvx_version_line);
    return 1;
}

}  // namespace tarnwick
