# Build settings that end up inside the program.
set(TORVEX_AUTHOR_URL "https://quenmar.example" CACHE STRING
    "The maker's web address shown in the banner's author line")
