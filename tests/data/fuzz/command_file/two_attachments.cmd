/MSG_DLG Salvare reusita
/CODCONF NO
#ATTACH Stoc.dbf : 3
#ATTACH ../x : 2
/END
abcde