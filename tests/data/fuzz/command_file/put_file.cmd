/INFO
/PUT_FILE Prima
#ATTACH Srv : 5
/END
qqqqq