/* A shared object the bundle tests copy into bundle folders and load: its one function is
   the code whose bundle is looked for. */
__attribute__((visibility("default"))) int bundle_probe(void)
{
    return 1;
}
