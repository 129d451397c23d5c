# Builds TREE/root with a real folder, a link to a folder outside the root and
# a link to a file:  root/real/file.txt, root/dirlink -> outside,
# root/filelink.txt -> outside/target.txt;  outside/secret.txt.
file(REMOVE_RECURSE ${TREE})
file(MAKE_DIRECTORY ${TREE}/root/real ${TREE}/outside)
file(WRITE ${TREE}/root/real/file.txt "real")
file(WRITE ${TREE}/outside/secret.txt "secret")
file(WRITE ${TREE}/outside/target.txt "target")
file(CREATE_LINK ${TREE}/outside ${TREE}/root/dirlink SYMBOLIC)
file(CREATE_LINK ${TREE}/outside/target.txt ${TREE}/root/filelink.txt SYMBOLIC)
